#pragma once

#include <algorithm>
#include <cmath>
#include <string_view>
#include <vector>

#include "model/core/parameters.hpp"
#include "model/policies/backoff_rule.hpp"
#include "toolkit/numeric.hpp"

namespace resmac {

// A backoff rule given by its windows alone. Attempt a draws a position b
// uniformly among the next W_a request slots, b = ceil(x * W_a) with the
// product formed in double, and maps it to a frame and slot as the model's
// own rule does. Re-attempt j = a - 1 has the window Window::size(p, j),
// formed in double; the windows never shrink, so the largest is the one of
// re-attempt r. A new rule of this kind is a struct with a name and a size.
template <typename Window>
class window_backoff {
public:
    static constexpr std::string_view name = Window::name;

    // The largest window in double, so that validation can compare it with
    // the int range and with m on absurd parameters.
    static double max_window_exact(const run_parameters& p) { return Window::size(p, p.truncation_number); }
    static int max_window(const run_parameters& p) { return static_cast<int>(max_window_exact(p)); }
    static double frame_window_length_exact(const run_parameters& p) {
        return 2.0 * std::floor(max_window_exact(p) / p.num_request_slots);
    }
    static double frame_span_exact(const run_parameters& p, int reattempt) {
        return std::ceil(Window::size(p, reattempt) / p.num_request_slots);
    }

    explicit window_backoff(const run_parameters& p)
        : parameters_(p), num_request_slots_(p.num_request_slots), max_window_(max_window(p)) {
        const int kept = std::min(p.truncation_number, max_kept_reattempt);
        for (int j = 0; j <= kept; ++j) windows_.push_back(static_cast<int>(Window::size(p, j)));
    }

    int max_window() const { return max_window_; }
    int frame_window_length() const { return 2 * (max_window_ / num_request_slots_); }
    int frame_span(int reattempt) const { return static_cast<int>(frame_span_exact(parameters_, reattempt)); }

    // W_a, the number of request slots attempt a draws among.
    int window(int attempt) const {
        const std::size_t j = static_cast<std::size_t>(attempt - 1);
        if (j < windows_.size()) return windows_[j];
        if (attempt - 1 >= parameters_.truncation_number) return max_window_;
        return static_cast<int>(Window::size(parameters_, attempt - 1));
    }

    int backoff_value(float x, int attempt) const {
        return ceil_to_int(static_cast<double>(x) * window(attempt));
    }

    slot_choice choose_slot(float x, int attempt) const {
        return slot_at_position(backoff_value(x, attempt), num_request_slots_);
    }

private:
    // Windows kept ready, re-attempts 0..this; a larger truncation number
    // forms the windows between when they are drawn.
    static constexpr int max_kept_reattempt = 127;

    run_parameters parameters_;
    int num_request_slots_;
    int max_window_;
    std::vector<int> windows_;  // index j: re-attempt j
};

// W_0 on every attempt: slotted ALOHA with a window. r is accepted and
// ignored, so that a sweep over the rules keeps one r.
struct constant_window {
    static constexpr std::string_view name = "constant";
    static double size(const run_parameters& p, int) { return p.initial_window; }
};

// W_0 * (1 + min(j, r)): one W_0 more on each re-attempt up to r.
struct linear_window {
    static constexpr std::string_view name = "linear";
    static double size(const run_parameters& p, int reattempt) {
        return p.initial_window * (1.0 + std::min(reattempt, p.truncation_number));
    }
};

// W_0 * b^min(j, r) rounded up to whole slots, b = backoff_base > 1. With
// b = 2 the windows equal the model's own rule's, but its positions are
// formed in double throughout, so the draws differ from it in the last bits.
struct exponential_window {
    static constexpr std::string_view name = "exponential";
    static double size(const run_parameters& p, int reattempt) {
        return std::ceil(std::pow(p.backoff_base, std::min(reattempt, p.truncation_number)) * p.initial_window);
    }
};

using constant_backoff = window_backoff<constant_window>;
using linear_backoff = window_backoff<linear_window>;
using exponential_backoff = window_backoff<exponential_window>;

}  // namespace resmac
