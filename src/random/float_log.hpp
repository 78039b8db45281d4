#pragma once

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>

#include "random/double_double.hpp"

namespace resmac {

// The natural logarithm of a float, widened to double, correctly rounded to
// double: the exact logarithm rounded to nearest. Exponential variates are
// -log(u) / rate, and a study merges runs from many machines, so the result
// must not depend on which variant of the C library's log a processor picks
// (they differ in the last bit on a few floats in 10^5).
//
// x = 2^k z with z in [0.75, 1.5); z lies near a node n / 512 whose c, about
// 1 / node with 11 fraction bits, makes r = z c - 1 exact with at most 26
// significant bits, so r^2 is exact too, and |r| < 2^-9.4. Then
//   log x = k log 2 - log c + log(1 + r),
// with -log c from a table built by the compiler in double-double arithmetic
// and log(1 + r) = r - r^2/2 + r^3 P(r). This sum, within 2^-68 of the
// result, is rounded at once unless the exact value might round the other
// way (about 1 call in 500): then the same sum is formed again in
// double-double throughout, within 2^-100. tools/log_check confirms against
// MPFR that every float in (0, 1) comes out correctly rounded.
// Defined for every float in (0, 1); also right at 1 (0).
namespace float_log_detail {

struct node {
    double c;          // about 1 / node, a multiple of 2^-11
    double neg_log_hi; // -log c = neg_log_hi + neg_log_lo, the first a multiple of 2^-42
    double neg_log_lo;
};
inline constexpr int first_node = 384, last_node = 768;  // z * 512 rounded lies in between
extern const std::array<node, last_node - first_node + 1> nodes;

// log 2 = 2 atanh(1/3); the terms fall by 9 each, so 40 reach below 2^-120.
inline constexpr double_double::value ln2 =
    double_double::twice_atanh(double_double::divide(double_double::value{1.0, 0.0}, 3.0), 40);
// A multiple of 2^-42 below 2^8, exactly: the parts of log x that are
// multiples of 2^-42 add up without rounding.
constexpr double multiple_of_2_to_minus_42(double v) { return static_cast<double>(static_cast<std::int64_t>(v * 0x1p42)) * 0x1p-42; }
// log 2 = ln2_head + ln2_tail within 2^-100: k times the head is exact for
// every exponent k of a float.
inline constexpr double ln2_head = multiple_of_2_to_minus_42(ln2.hi);
inline constexpr double ln2_tail = (ln2.hi - ln2_head) + ln2.lo;

double log_carefully(double z, int k, const node& t);

inline double log_at_once_or_carefully(float u) {
    namespace dd = double_double;
    const double x = u;
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(x);
    const std::uint64_t from_three_quarters = bits - std::bit_cast<std::uint64_t>(0.75);
    const int k = static_cast<int>(static_cast<std::int64_t>(from_three_quarters) >> 52);
    const double z = std::bit_cast<double>(bits - (static_cast<std::uint64_t>(static_cast<std::int64_t>(k)) << 52));
    const node& t = nodes[static_cast<int>(z * 512.0 + 0.5) - first_node];
    const double r = z * t.c - 1.0;  // both exact: z c has at most 36 bits and lies near 1

    // log(1 + r) = r - r^2/2 + r^3 (1/3 - r/4 + ... - r^5/8); the tail's
    // rounding is within 2^-70 of the result.
    const double r2 = r * r;  // exact
    const double p = (1.0 / 3 - r * 0.25) + r2 * (0.2 - r * (1.0 / 6)) + (r2 * r2) * (1.0 / 7 - r * 0.125);
    const double tail = r2 * r * p;
    const double head = k * ln2_head + t.neg_log_hi;  // exact: multiples of 2^-42 below 2^8
    const dd::value with_r = dd::fast_two_sum(head, r);  // head is 0 or larger than |r|, see below
    // Where head is not 0 it is at least 0.00195 (-log c of the nodes next to
    // 1) while |r| < 0.0015, so |head + r| > r^2 / 2 too.
    const dd::value sum = dd::fast_two_sum(with_r.hi, -0.5 * r2);
    const double small = with_r.lo + sum.lo + (t.neg_log_lo + k * ln2_tail + tail);
    const dd::value result = dd::fast_two_sum(sum.hi, small);

    // Rounded at once when every value within the error bound rounds to the
    // same double. Adding lo, enlarged by 2^-11, to hi leaves hi unchanged
    // only if |lo| is below half an ulp of hi (on lo's side) by more than
    // 2^-12 of it; the error bound, under 2^-68 of |hi|, is at most 2^-14 of
    // that half ulp.
    if (result.hi + result.lo * (1.0 + 0x1p-11) == result.hi) return result.hi;
    return log_carefully(z, k, t);
}

}  // namespace float_log_detail

inline double log_of_float(float u) { return float_log_detail::log_at_once_or_carefully(u); }

// out[i] = -log_of_float(u[i]) / rate for i < count, the same doubles, four
// at a time where the processor has AVX2, else two at a time.
void minus_logs_over_rate(const float* u, double* out, int count, double rate);

namespace float_log_detail {
// The two forms minus_logs_over_rate picks from, for the tests and the check
// against MPFR; without AVX2 the second is the first.
bool processor_has_avx2();
void minus_logs_on_any_processor(const float* u, double* out, int count, double rate);
void minus_logs_with_avx2(const float* u, double* out, int count, double rate);
}  // namespace float_log_detail

}  // namespace resmac
