#pragma once

#include <array>
#include <cstdint>

#include "random/float_log.hpp"

namespace resmac {

// Combined multiplicative congruential generator (two components, each
// stepped exactly in 64-bit arithmetic; Bays-Durham shuffle of 32 entries).
// The caller owns the 32-bit state word; this object holds the values the
// generator retains between calls: the second component's state and the
// shuffle table.
class ran2_retained {
public:
    // Advances `state` and the retained values; returns a single-precision
    // value strictly between 0 and 1. A state of 0 or below re-initialises.
    float next(std::int32_t& state);
    // count draws in a row, as count calls of next would make them; the state
    // after each goes to states.
    void next_block(std::int32_t& state, float* values, std::int32_t* states, int count);
    // The same draws, and minus_logs[i] = -log_of_float(values[i]) / rate
    // for each, the doubles of minus_logs_over_rate. Where the processor has
    // AVX2 the logarithms are computed among the draws: the draws wait on one
    // another and leave most of the processor idle, which the logarithms,
    // four at a time, then use.
    void next_block_and_minus_logs(std::int32_t& state, float* values, std::int32_t* states, double* minus_logs,
                                   int count, double rate);

private:
    void initialise(std::int32_t& state);
    void next_block_one_at_a_time(std::int32_t& state, float* values, std::int32_t* states, int count);
    // The vector form of both blocks (minus_logs unused without logarithms);
    // false, with nothing changed, where it does not apply.
    template <bool with_logarithms>
    bool next_block_with_avx2(std::int32_t& state, float* values, std::int32_t* states, double* minus_logs,
                              int count, double rate);

    std::int32_t second_state_ = 123456789;
    std::int32_t shuffle_output_ = 0;
    std::array<std::int32_t, 32> shuffle_table_{};
};

// The generator of one run: its state word and its retained values together,
// so that runs never share anything.
//
// Draws are made ahead, a block at a time, and handed out in their order, so
// every caller sees exactly the sequence of single draws. A run uses one rate
// for all its exponentials; when most draws of the last block went into
// exponentials, the next block computes -log(u) / rate for each of its draws
// at once, where the logarithms do not wait for one another, nor the caller
// for them. Otherwise an exponential is computed when asked for, which comes
// to the same value. A draw is never 0, so every exponential takes exactly
// one draw.
class random_stream {
public:
    explicit random_stream(std::int32_t seed) : state_(seed), state_before_block_(seed) { states_.back() = seed; }

    float uniform() {
        if (next_ == block_size) refill();
        return uniforms_[next_++];
    }
    // Exponential interval with mean 1/rate, by inversion of one uniform draw.
    double exponential(double rate) {
        rate_ = rate;
        if (next_ == block_size) refill();
        ++exponentials_taken_;
        if (rate == ahead_for_) return exponentials_[next_++];
        return exponential_of(uniforms_[next_++], rate);
    }

    // The generator's state after the draws handed out so far.
    std::int32_t state() const { return next_ == 0 ? state_before_block_ : states_[next_ - 1]; }

    static constexpr int block_size = 256;

private:
    static double exponential_of(float u, double rate) { return -log_of_float(u) / rate; }
    void refill();

    std::int32_t state_;  // after the last draw made ahead
    std::int32_t state_before_block_;
    ran2_retained retained_;
    double rate_ = 0;       // the rate last asked for
    double ahead_for_ = 0;  // the rate of exponentials_, or 0 when the block has none
    int exponentials_taken_ = block_size;
    int next_ = block_size;  // the next draw to hand out
    std::array<float, block_size> uniforms_{};
    std::array<double, block_size> exponentials_{};
    std::array<std::int32_t, block_size> states_{};
};

// Process-wide forms: every caller's state shares one set of retained values.
float ran2(std::int32_t* seed);
double expdev(std::int32_t* seed, double rate);

}  // namespace resmac
