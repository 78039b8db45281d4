#include "random/ran2.hpp"

#include <bit>
#include <cmath>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "random/float_log.hpp"

namespace resmac {
namespace {

// A multiplicative congruential component, x -> multiplier * x mod modulus,
// with the modulus just below 2^31: modulus = 2^31 - below_power.
struct component {
    std::uint32_t modulus, multiplier, below_power;
};
constexpr component first{2147483563, 40014, 85};
constexpr component second_component{2147483399, 40692, 249};

constexpr int table_size = 32;
constexpr int warm_up_steps = 8;
constexpr std::int32_t wrap_addend = static_cast<std::int32_t>(first.modulus) - 1;
constexpr double scale = 1.0 / 2147483563.0;
constexpr double upper_clamp = 1.0 - 1.2e-7;

// multiplier * x mod modulus, exactly, for x in [0, 2^31). The product has
// fewer than 47 bits; its part above bit 31 counts multiples of 2^31, each
// below_power more than a multiple of the modulus, so folding that part down
// once leaves less than twice the modulus. In 64 bits this takes fewer
// instructions, and a shorter chain of them, than the 32-bit way round
// (Schrage's method, with two divisions by constants).
[[gnu::always_inline]] inline void congruential_step(std::int32_t& x, const component& c) {
    const std::uint64_t product = std::uint64_t{static_cast<std::uint32_t>(x)} * c.multiplier;
    std::uint64_t folded = (product >> 31) * c.below_power + (product & 0x7fffffff);
    if (folded >= c.modulus) folded -= c.modulus;
    x = static_cast<std::int32_t>(folded);
}

// The shuffle table's index of an output in [0, 2^31): the output divided by
// 1 + (first.modulus - 1) / table_size = 2^26 - 2, rounded down. With
// q = output / 2^26 the quotient is q, plus 1 where the remainder reaches
// 2^26 - 2 - 2q, which adding 2q + 2 before the shift brings about: three
// one-cycle steps where a division by a constant takes a multiplication. The
// index is on the chain from one draw to the next.
[[gnu::always_inline]] inline std::uint32_t shuffle_index(std::int32_t output) {
    const auto o = static_cast<std::uint32_t>(output);
    return (o + 2 * (o >> 26) + 2) >> 26;
}
static_assert(1 + (first.modulus - 1) / table_size == (1u << 26) - 2);

// What one draw hands to the next besides the shuffle table; a block of draws
// keeps it in registers.
struct carried_values {
    std::int32_t first_state, second_state, shuffle_output;
};

[[gnu::always_inline]] inline float draw(carried_values& v, std::int32_t* shuffle_table) {
    congruential_step(v.first_state, first);
    congruential_step(v.second_state, second_component);
    // The output lies in [1, first.modulus - 1] (0 before the first draw).
    const std::uint32_t j = shuffle_index(v.shuffle_output);
    std::int32_t output = shuffle_table[j] - v.second_state;
    shuffle_table[j] = v.first_state;
    if (output < 1) output += wrap_addend;
    v.shuffle_output = output;
    const auto value = static_cast<float>(scale * output);
    if (static_cast<double>(value) > upper_clamp) return static_cast<float>(upper_clamp);
    return value;
}

}  // namespace

void ran2_retained::initialise(std::int32_t& state) {
    // Negation wraps in two's complement: 0 and INT32_MIN both end up at 1.
    const auto negated = static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(state));
    state = negated < 1 ? 1 : negated;
    second_state_ = state;
    for (int j = table_size + warm_up_steps - 1; j >= 0; --j) {
        congruential_step(state, first);
        if (j < table_size) shuffle_table_[j] = state;
    }
    shuffle_output_ = shuffle_table_[0];
}

float ran2_retained::next(std::int32_t& state) {
    if (state <= 0) initialise(state);
    carried_values v{state, second_state_, shuffle_output_};
    const float value = draw(v, shuffle_table_.data());
    state = v.first_state;
    second_state_ = v.second_state;
    shuffle_output_ = v.shuffle_output;
    return value;
}

void ran2_retained::next_block_one_at_a_time(std::int32_t& state, float* values, std::int32_t* states, int count) {
    carried_values v{state, second_state_, shuffle_output_};
    for (int i = 0; i < count; ++i) {
        // As at any call of next: a state that is a multiple of the modulus
        // steps to 0, and the draw after it re-initialises.
        if (v.first_state <= 0) {
            initialise(v.first_state);
            v = {v.first_state, second_state_, shuffle_output_};
        }
        values[i] = draw(v, shuffle_table_.data());
        states[i] = v.first_state;
    }
    state = v.first_state;
    second_state_ = v.second_state;
    shuffle_output_ = v.shuffle_output;
}

#if defined(__x86_64__)
#pragma GCC push_options
#pragma GCC target("avx2")
namespace {
namespace with_avx2 {
#include "random/float_log_block.inc"
}  // namespace with_avx2

// multiplier^n mod modulus, for stepping n states at once.
constexpr std::uint64_t step_multiplier(const component& c, int n) {
    std::uint64_t m = 1;
    for (int i = 0; i < n; ++i) m = m * c.multiplier % c.modulus;
    return m;
}

// A component's states for the draws of a block, eight at a time: the lanes
// of two vectors hold eight consecutive states, and each lane steps eight
// draws at once by multiplier^8 mod modulus, folded as congruential_step
// folds, twice (the product now has up to 62 bits). The eight lanes do not
// wait on one another, as one state after the other would.
class eight_states {
public:
    eight_states(const component& c, std::int32_t before)
        : multiplier_(_mm256_set1_epi64x(static_cast<long long>(step_multiplier(c, 8)))),
          below_power_(_mm256_set1_epi64x(c.below_power)),
          modulus_(_mm256_set1_epi32(static_cast<int>(c.modulus))) {
        alignas(32) std::int64_t lanes[8];
        for (std::int64_t& lane : lanes) {
            congruential_step(before, c);
            lane = before;
        }
        low_ = _mm256_load_si256(reinterpret_cast<const __m256i*>(lanes));
        high_ = _mm256_load_si256(reinterpret_cast<const __m256i*>(lanes + 4));
    }
    // Writes the next eight states, then steps.
    void take(std::int32_t* out) {
        const __m256i both = _mm256_permutevar8x32_epi32(_mm256_blend_epi32(low_, _mm256_slli_epi64(high_, 32), 0xaa),
                                                         _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), both);
        low_ = step(low_);
        high_ = step(high_);
    }

private:
    __m256i fold(__m256i x) const {
        const __m256i low_31 = _mm256_set1_epi64x(0x7fffffff);
        return _mm256_add_epi64(_mm256_mul_epu32(_mm256_srli_epi64(x, 31), below_power_), _mm256_and_si256(x, low_31));
    }
    __m256i step(__m256i x) const {
        const __m256i folded = fold(fold(_mm256_mul_epu32(x, multiplier_)));  // below 2^31 + 2^17
        // Less than twice the modulus and below 2^32: of it and it less the
        // modulus, in 32 bits, the smaller unsigned one is the remainder.
        return _mm256_min_epu32(folded, _mm256_sub_epi32(folded, modulus_));
    }

    __m256i multiplier_, below_power_, modulus_;
    __m256i low_, high_;
};

// Eight states at a time (count a multiple of 8): GCC leaves the plain loop
// over a flag unvectorised, at about seven instructions a state.
bool any_zero(const std::int32_t* x, int count) {
    __m256i zeros = _mm256_setzero_si256();
    for (int i = 0; i < count; i += 8) {
        const __m256i eight = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(x + i));
        zeros = _mm256_or_si256(zeros, _mm256_cmpeq_epi32(eight, _mm256_setzero_si256()));
    }
    return !_mm256_testz_si256(zeros, zeros);
}

// Four outputs of the shuffle as draws: the float conversion and the clamp of
// draw(), the same IEEE operations on four lanes.
[[gnu::always_inline]] inline __m128 draws_of_outputs(__m128i outputs) {
    const __m128 narrowed = _mm256_cvtpd_ps(_mm256_mul_pd(_mm256_cvtepi32_pd(outputs), _mm256_set1_pd(scale)));
    const __m256d over = _mm256_cmp_pd(_mm256_cvtps_pd(narrowed), _mm256_set1_pd(upper_clamp), _CMP_GT_OQ);
    // The four 64-bit masks as four 32-bit ones: their low halves.
    const __m128 over_lanes = _mm256_castps256_ps128(
        _mm256_permutevar8x32_ps(_mm256_castpd_ps(over), _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7)));
    return _mm_blendv_ps(narrowed, _mm_set1_ps(static_cast<float>(upper_clamp)), over_lanes);
}

// The largest block the vector path takes: a block's second states wait on
// the stack.
constexpr int largest_vector_block = random_stream::block_size;

}  // namespace

template <bool with_logarithms>
bool ran2_retained::next_block_with_avx2(std::int32_t& state, float* values, std::int32_t* states, double* minus_logs,
                                         int count, double rate) {
    alignas(32) std::int32_t second_states[largest_vector_block];
    const bool vector_sized = count > 0 && count % 8 == 0 && count <= largest_vector_block;
    if (vector_sized && state > 0) {
        eight_states firsts(first, state), seconds(second_component, second_state_);
        for (int i = 0; i < count; i += 8) {
            firsts.take(states + i);
            seconds.take(second_states + i);
        }
        // A state of 0 re-initialises at the next draw: that block goes the
        // one-at-a-time way below.
        if (!any_zero(states, count)) {
            std::int32_t output = shuffle_output_;
            __m128 before = _mm_setzero_ps();  // the four draws before, whose logarithms are due
            for (int i = 0; i < count; i += 4) {
                std::int32_t o[4];
                for (int k = 0; k < 4; ++k) {
                    const std::uint32_t j = shuffle_index(output);
                    output = shuffle_table_[j] - second_states[i + k];
                    shuffle_table_[j] = states[i + k];
                    if (output < 1) output += wrap_addend;
                    o[k] = output;
                }
                const __m128 draws = draws_of_outputs(_mm_setr_epi32(o[0], o[1], o[2], o[3]));
                _mm_storeu_ps(values + i, draws);
                // The logarithms of the four draws before, while these were made.
                if (with_logarithms && i > 0)
                    with_avx2::minus_logs_of_four(std::bit_cast<with_avx2::f32x4>(before), minus_logs + i - 4, rate);
                before = draws;
            }
            if (with_logarithms)
                with_avx2::minus_logs_of_four(std::bit_cast<with_avx2::f32x4>(before), minus_logs + count - 4, rate);
            state = states[count - 1];
            second_state_ = second_states[count - 1];
            shuffle_output_ = output;
            return true;
        }
    }
    return false;
}
#pragma GCC pop_options
#endif

#if !defined(__x86_64__)
template <bool with_logarithms>
bool ran2_retained::next_block_with_avx2(std::int32_t&, float*, std::int32_t*, double*, int, double) {
    return false;
}
#endif

void ran2_retained::next_block(std::int32_t& state, float* values, std::int32_t* states, int count) {
    if (float_log_detail::processor_has_avx2() && next_block_with_avx2<false>(state, values, states, nullptr, count, 0))
        return;
    next_block_one_at_a_time(state, values, states, count);
}

void ran2_retained::next_block_and_minus_logs(std::int32_t& state, float* values, std::int32_t* states,
                                              double* minus_logs, int count, double rate) {
    if (float_log_detail::processor_has_avx2() && next_block_with_avx2<true>(state, values, states, minus_logs, count, rate))
        return;
    next_block_one_at_a_time(state, values, states, count);
    minus_logs_over_rate(values, minus_logs, count, rate);
}

namespace {
double exponential_from(ran2_retained& retained, std::int32_t& state, double rate) {
    float u;
    do {
        u = retained.next(state);
    } while (u == 0.0f);
    return -log_of_float(u) / rate;
}

ran2_retained& process_retained() {
    static ran2_retained retained;
    return retained;
}
}  // namespace

void random_stream::refill() {
    state_before_block_ = state();
    ahead_for_ = exponentials_taken_ * 2 >= block_size ? rate_ : 0;
    if (ahead_for_ > 0)
        retained_.next_block_and_minus_logs(state_, uniforms_.data(), states_.data(), exponentials_.data(),
                                            block_size, ahead_for_);
    else
        retained_.next_block(state_, uniforms_.data(), states_.data(), block_size);
    exponentials_taken_ = 0;
    next_ = 0;
}

float ran2(std::int32_t* seed) { return process_retained().next(*seed); }

double expdev(std::int32_t* seed, double rate) { return exponential_from(process_retained(), *seed, rate); }

}  // namespace resmac
