#include "random/ran2.hpp"

#include <cmath>

#include "random/float_log.hpp"

namespace resmac {
namespace {

struct component {
    std::int32_t modulus, multiplier, quotient, remainder;
};
constexpr component first{2147483563, 40014, 53668, 12211};
constexpr component second_component{2147483399, 40692, 52774, 3791};

constexpr int table_size = 32;
constexpr int warm_up_steps = 8;
constexpr std::int32_t table_divisor = 1 + (first.modulus - 1) / table_size;
constexpr std::int32_t wrap_addend = first.modulus - 1;
constexpr double scale = 1.0 / 2147483563.0;
constexpr double upper_clamp = 1.0 - 1.2e-7;

// multiplier * x mod modulus without leaving 32 bits (Schrage's method).
void schrage_step(std::int32_t& x, const component& c) {
    const std::int32_t k = x / c.quotient;
    x = c.multiplier * (x - k * c.quotient) - k * c.remainder;
    if (x < 0) x += c.modulus;
}

// What one draw hands to the next besides the shuffle table; a block of draws
// keeps it in registers.
struct carried_values {
    std::int32_t first_state, second_state, shuffle_output;
};

[[gnu::always_inline]] inline float draw(carried_values& v, std::int32_t* shuffle_table) {
    schrage_step(v.first_state, first);
    schrage_step(v.second_state, second_component);
    // The output lies in [1, first.modulus - 1] (0 before the first draw), so
    // it may be divided as unsigned, which takes fewer instructions.
    const auto j = static_cast<std::uint32_t>(v.shuffle_output) / static_cast<std::uint32_t>(table_divisor);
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
        schrage_step(state, first);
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
