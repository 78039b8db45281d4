#include "random/ran2.hpp"

#include <cmath>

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

void ran2_retained::next_block(std::int32_t& state, float* values, std::int32_t* states, int count) {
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
    retained_.next_block(state_, uniforms_.data(), states_.data(), block_size);
    ahead_for_ = exponentials_taken_ * 2 >= block_size ? rate_ : 0;
    if (ahead_for_ > 0) minus_logs_over_rate(uniforms_.data(), exponentials_.data(), block_size, ahead_for_);
    exponentials_taken_ = 0;
    next_ = 0;
}

float ran2(std::int32_t* seed) { return process_retained().next(*seed); }

double expdev(std::int32_t* seed, double rate) { return exponential_from(process_retained(), *seed, rate); }

}  // namespace resmac
