/*
 * Computes natural logarithms of floats as correctly rounded doubles, and fills arrays with their
 * negatives divided by a rate. The compiler builds a table of reciprocals and their logarithms,
 * which the quick path in the header, the two-lane loop and the double-double fallback all read.
 * An array request is sent at run time to a four-lane or a two-lane loop. Elements left over at
 * the end, and two-lane results too close to a rounding boundary, go through the scalar function,
 * which turns to the fallback when it cannot settle the rounding itself.
 */
#include "random/float_log.hpp"

#include <array>

#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace resmac::float_log_detail {
namespace {

namespace dd = double_double;

// c = round(2^20 / n) / 2^11, within 2^-12 of 512 / n and 12 bits long;
// -log c = 2 atanh((1 - c) / (1 + c)) with |z| < 0.2, where the terms fall by
// 25 each and 30 reach below 2^-130. Numerator and denominator are integers
// times 2^-11, exact in double.
constexpr node node_for(int n) {
    // Adding n / 2 before the integer division rounds to nearest. For n = 384 this is 1048768 /
    // 384 = 2731, so c = 2731 / 2048, about 1.3335; for n = 512 it is 2048, so c is exactly 1 and
    // both logarithm parts are 0.
    const std::int64_t scaled = ((std::int64_t{1} << 20) + n / 2) / n;
    const double c = static_cast<double>(scaled) * 0x1p-11;
    const double numerator = static_cast<double>((std::int64_t{1} << 11) - scaled);
    const double denominator = static_cast<double>((std::int64_t{1} << 11) + scaled);
    const dd::value neg_log = dd::twice_atanh(dd::divide(dd::value{numerator, 0.0}, denominator), 30);
    const double hi = multiple_of_2_to_minus_42(neg_log.hi);
    // What the cut to a multiple of 2^-42 removed from the high part moves into the low part, so
    // the pair still sums to -log c.
    return {c, hi, (neg_log.hi - hi) + neg_log.lo};
}

constexpr auto build_nodes() {
    std::array<node, last_node - first_node + 1> all{};
    for (int n = first_node; n <= last_node; ++n) all[n - first_node] = node_for(n);
    return all;
}

}  // namespace

// The extern declaration in the header gives this table external linkage; a constexpr variable at
// namespace scope would otherwise be private to this file.
constexpr std::array<node, last_node - first_node + 1> nodes = build_nodes();

// The same sum as the quick path, every part in double-double:
// log(1 + r) = 2 atanh(r / (2 + r)) with |r / (2 + r)| < 2^-10.4, where 8
// terms reach below 2^-160.
double log_carefully(double z, int k, const node& t) {
    const double r = z * t.c - 1.0;
    const dd::value w = dd::divide(dd::value{r, 0.0}, dd::fast_two_sum(2.0, r));
    const dd::value near_one = dd::twice_atanh(w, 8);
    // The stored low part can exceed half an ulp of the high part, because the high part was cut
    // at 2^-42, so two_sum renormalises the pair before dd::add takes it.
    const dd::value far = dd::add(dd::multiply(ln2, static_cast<double>(k)), dd::two_sum(t.neg_log_hi, t.neg_log_lo));
    return dd::add(far, near_one).hi;
}

}  // namespace resmac::float_log_detail

namespace resmac {

namespace float_log_detail {

#if defined(__SSE2__)
// The quick path of log_of_float on two draws at once, every operation the
// same as there, so each lane rounds exactly as log_of_float does; a lane
// that the quick path cannot settle goes to log_of_float itself.
void minus_logs_on_any_processor(const float* u, double* out, int count, double rate) {
    int i = 0;
    const __m128i three_quarters = _mm_set1_epi64x(static_cast<long long>(std::bit_cast<std::uint64_t>(0.75)));
    const __m128i exponent_field = _mm_set1_epi64x(static_cast<long long>(0xfff0000000000000ull));
    const __m128d rate2 = _mm_set1_pd(rate), sign = _mm_set1_pd(-0.0);
    for (; i + 1 < count; i += 2) {
        const __m128d x = _mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(u + i))));
        const __m128i bits = _mm_castpd_si128(x);
        // Subtracting the bits of 0.75 makes the top 12 bits of the difference equal k, rounded
        // down. For u = 0.25 they are 0xffe, so k = -2, and taking that field off the bits of u
        // leaves z = 1.
        const __m128i from = _mm_sub_epi64(bits, three_quarters);
        const __m128d z = _mm_castsi128_pd(_mm_sub_epi64(bits, _mm_and_si128(from, exponent_field)));
        // SSE2 has no arithmetic shift of 64-bit lanes, so the high 32-bit word of each lane is
        // shifted by 20 and the two results are moved to the low half for the conversion.
        const __m128d k = _mm_cvtepi32_pd(_mm_shuffle_epi32(_mm_srai_epi32(from, 20), _MM_SHUFFLE(3, 1, 3, 1)));
        const __m128i j = _mm_cvttpd_epi32(_mm_add_pd(_mm_mul_pd(z, _mm_set1_pd(512.0)), _mm_set1_pd(0.5)));
        const node& t0 = nodes[_mm_cvtsi128_si32(j) - first_node];
        const node& t1 = nodes[_mm_cvtsi128_si32(_mm_shuffle_epi32(j, 1)) - first_node];
        const __m128d c = _mm_loadh_pd(_mm_load_sd(&t0.c), &t1.c);
        const __m128d neg_log_hi = _mm_loadh_pd(_mm_load_sd(&t0.neg_log_hi), &t1.neg_log_hi);
        const __m128d neg_log_lo = _mm_loadh_pd(_mm_load_sd(&t0.neg_log_lo), &t1.neg_log_lo);
        const __m128d one = _mm_set1_pd(1.0);
        const __m128d r = _mm_sub_pd(_mm_mul_pd(z, c), one);
        const __m128d r2 = _mm_mul_pd(r, r);
        // The grouping of these terms must match the scalar path: another order could round
        // differently and break the agreement between lanes and single calls.
        const __m128d p = _mm_add_pd(
            _mm_add_pd(_mm_sub_pd(_mm_set1_pd(1.0 / 3), _mm_mul_pd(r, _mm_set1_pd(0.25))),
                       _mm_mul_pd(r2, _mm_sub_pd(_mm_set1_pd(0.2), _mm_mul_pd(r, _mm_set1_pd(1.0 / 6))))),
            _mm_mul_pd(_mm_mul_pd(r2, r2), _mm_sub_pd(_mm_set1_pd(1.0 / 7), _mm_mul_pd(r, _mm_set1_pd(0.125)))));
        const __m128d tail = _mm_mul_pd(_mm_mul_pd(r2, r), p);
        const __m128d head = _mm_add_pd(_mm_mul_pd(k, _mm_set1_pd(ln2_head)), neg_log_hi);
        // fast_two_sum(head, r)
        const __m128d s1 = _mm_add_pd(head, r);
        const __m128d e1 = _mm_sub_pd(r, _mm_sub_pd(s1, head));
        // fast_two_sum(s1, -0.5 r2)
        const __m128d h = _mm_mul_pd(_mm_set1_pd(-0.5), r2);
        const __m128d s2 = _mm_add_pd(s1, h);
        const __m128d e2 = _mm_sub_pd(h, _mm_sub_pd(s2, s1));
        const __m128d small = _mm_add_pd(_mm_add_pd(e1, e2),
            _mm_add_pd(_mm_add_pd(neg_log_lo, _mm_mul_pd(k, _mm_set1_pd(ln2_tail))), tail));
        const __m128d hi = _mm_add_pd(s2, small);
        const __m128d lo = _mm_sub_pd(small, _mm_sub_pd(hi, s2));
        // A lane is unsure when adding the slightly enlarged low part changes hi, the negation of
        // the scalar path's test for returning at once.
        const __m128d unsure = _mm_cmpneq_pd(_mm_add_pd(hi, _mm_mul_pd(lo, _mm_set1_pd(1.0 + 0x1p-11))), hi);
        _mm_storeu_pd(out + i, _mm_div_pd(_mm_xor_pd(hi, sign), rate2));
        // Both lanes are already stored, so only the unsure ones are overwritten; bit 0 stands for
        // element i and bit 1 for i + 1.
        if (const int lanes = _mm_movemask_pd(unsure)) {
            if (lanes & 1) out[i] = -log_of_float(u[i]) / rate;
            if (lanes & 2) out[i + 1] = -log_of_float(u[i + 1]) / rate;
        }
    }
    // An odd count leaves one element here; with a count of 5 the pairs cover 0 to 3 and this loop
    // handles 4.
    for (; i < count; ++i) out[i] = -log_of_float(u[i]) / rate;
}
#else
void minus_logs_on_any_processor(const float* u, double* out, int count, double rate) {
    for (int i = 0; i < count; ++i) out[i] = -log_of_float(u[i]) / rate;
}
#endif

#if defined(__x86_64__)
#pragma GCC push_options
#pragma GCC target("avx2")
namespace with_avx2 {
#include "random/float_log_block.inc"

void minus_logs(const float* u, double* out, int count, double rate) {
    int i = 0;
    for (; i + 3 < count; i += 4) {
        f32x4 draws;
        // memcpy places no alignment demand on u, and the loop bound ensures that four floats
        // remain to be read.
        std::memcpy(&draws, u + i, sizeof draws);
        minus_logs_of_four(draws, out + i, rate);
    }
    for (; i < count; ++i) out[i] = -log_of_float(u[i]) / rate;
}
}  // namespace with_avx2
#pragma GCC pop_options

bool processor_has_avx2() {
    // The processor is queried on the first call only; later calls reuse the stored answer.
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
// Call this only after processor_has_avx2 has returned true, since the code it reaches may contain
// instructions that other processors cannot execute.
void minus_logs_with_avx2(const float* u, double* out, int count, double rate) {
    with_avx2::minus_logs(u, out, count, rate);
}
#else
bool processor_has_avx2() { return false; }
void minus_logs_with_avx2(const float* u, double* out, int count, double rate) {
    minus_logs_on_any_processor(u, out, count, rate);
}
#endif

}  // namespace float_log_detail

void minus_logs_over_rate(const float* u, double* out, int count, double rate) {
    using namespace float_log_detail;
    // The choice is made once per array rather than per element, so its cost is spread over the
    // whole count.
    if (processor_has_avx2())
        minus_logs_with_avx2(u, out, count, rate);
    else
        minus_logs_on_any_processor(u, out, count, rate);
}

}  // namespace resmac
