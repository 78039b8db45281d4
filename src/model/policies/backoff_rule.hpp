#pragma once

#include <cmath>
#include <cstdint>
#include <string_view>

#include "model/core/parameters.hpp"
#include "toolkit/numeric.hpp"

namespace resmac {

// Where one request goes: the frame that carries it, counted from the frame
// whose SEND_REQUEST sent it (1 is that frame), and the request slot 1..m
// within that frame.
struct slot_choice {
    int frame_offset;
    int request_slot;
};

// Position b (1, 2, ...) among the request slots counted across frames from
// the first slot of the current frame, m slots a frame: frame offset
// f = ceil(b / m) and slot b - (f - 1) * m. The ceiling is taken in integers,
// where the quotient in double and its ceiling are a chain of conversions
// and a division that every request waits behind. Both give the same f for
// every b >= 0 and m >= 1 in int: a quotient that is not whole lies at least
// 1/m from the next whole number, far more than the rounding of a double
// quotient below 2^31.
inline slot_choice slot_at_position(int b, int m) {
    const unsigned rounded_up = static_cast<unsigned>(b) + static_cast<unsigned>(m - 1);
    const int f = static_cast<int>(rounded_up / static_cast<unsigned>(m));
    return {f, b - (f - 1) * m};
}

// Truncated binary exponential backoff, the model's rule for where a request
// goes. Attempt a draws a position b uniformly among the next W_a request
// slots, counted across frames from the first slot of the current frame:
// W_1 = W_0, and re-attempt j = a - 1 uses W_0 * 2^min(j, r). Positions
// 1..m land in the current frame, m+1..2m in the next, and so on.
//
// The rule owns the whole mapping from a draw to a slot, and with it the
// sizes of everything that depends on how far a request can reach: the frame
// window and the rows of the re-attempt histogram. A different rule is a
// different class with the same members, handed to the model as a policy
// (model/policies/window_backoff.hpp holds the others).
//
// Precision is part of the rule: the products x * W_0 of a first request and
// x * W_max beyond the truncation number are formed in single precision, the
// doubled windows in between in double. Re-attempts r and r + 1 draw among
// the same W_max slots, yet for some draws the single-precision product
// rounds onto a whole number that the double product lies just above, and b
// comes out one smaller; the reports depend on which form each attempt uses.
class binary_exponential_backoff {
public:
    static constexpr std::string_view name = "binary-exponential";

    // W_0 * 2^r in double. Exact for every W_0 and r that validation accepts,
    // and no overflow on absurd ones, so validation compares this form with
    // the int range and with m.
    static double max_window_exact(const run_parameters& p) {
        return std::pow(2.0, p.truncation_number) * p.initial_window;
    }
    // The same as an int; the parameters must have passed validation.
    static int max_window(const run_parameters& p) { return static_cast<int>(max_window_exact(p)); }

    // Table sizes in double, for estimates that must not overflow on absurd
    // parameters: frames of the frame window, and frames re-attempt j spans.
    static double frame_window_length_exact(const run_parameters& p) {
        return 2.0 * std::floor(max_window_exact(p) / p.num_request_slots);
    }
    static double frame_span_exact(const run_parameters& p, int reattempt) {
        return span_in_double(p.initial_window, p.truncation_number, p.num_request_slots, reattempt);
    }

    explicit binary_exponential_backoff(const run_parameters& p)
        : initial_window_(p.initial_window),
          truncation_number_(p.truncation_number),
          num_request_slots_(p.num_request_slots),
          max_window_(max_window(p)) {}

    int max_window() const { return max_window_; }

    // 2 * floor(W_max / m) frames from the current one: every window a
    // request can draw from lies inside, since ceil(W_max / m) frames do.
    int frame_window_length() const { return 2 * (max_window_ / num_request_slots_); }

    // Frames that re-attempt j can reach: ceil(W_0 * 2^min(j, r) / m), the
    // offsets 1..span of its histogram row.
    int frame_span(int reattempt) const {
        return static_cast<int>(span_in_double(initial_window_, truncation_number_, num_request_slots_, reattempt));
    }

    // W_a, the number of request slots attempt a draws among.
    int window(int attempt) const {
        if (attempt == 1) return initial_window_;
        return attempt - 1 <= truncation_number_ ? initial_window_ << (attempt - 1) : max_window_;
    }

    // Whether attempt a forms its product in single precision.
    bool single_precision(int attempt) const { return attempt == 1 || attempt - 1 > truncation_number_; }

    // The position b (1..W_a) that draw x, strictly between 0 and 1, picks at attempt a.
    int backoff_value(float x, int attempt) const {
        if (single_precision(attempt)) return in_single_precision(x, window(attempt));
        // 2^(a-1) exactly, as pow(2, a - 1) is: here a - 1 <= r, and W_0 * 2^r fits an int.
        const double doubling = static_cast<double>(std::uint64_t{1} << (attempt - 1));
        return ceil_to_int((static_cast<double>(x) * doubling) * initial_window_);
    }

    // The frame offset f = ceil(b / m) and slot b - (f - 1) * m that draw x picks at attempt a.
    slot_choice choose_slot(float x, int attempt) const {
        return slot_at_position(backoff_value(x, attempt), num_request_slots_);
    }

private:
    static int in_single_precision(float x, int window) {
        const float product = x * static_cast<float>(window);
        return ceil_to_int(static_cast<double>(product));
    }

    static double span_in_double(int initial_window, int truncation_number, int m, int reattempt) {
        const int exponent = reattempt <= truncation_number ? reattempt : truncation_number;
        return std::ceil((std::pow(2.0, exponent) * initial_window) / m);
    }

    int initial_window_;
    int truncation_number_;
    int num_request_slots_;
    int max_window_;
};

// The rule the model uses unless it is given another.
using backoff_rule = binary_exponential_backoff;

}  // namespace resmac
