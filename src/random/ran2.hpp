#pragma once

#include <array>
#include <cstdint>

namespace resmac {

// Combined multiplicative congruential generator (two components advanced
// with Schrage's method, Bays-Durham shuffle of 32 entries). The caller owns
// the 32-bit state word; this object holds the values the generator retains
// between calls: the second component's state and the shuffle table.
class ran2_retained {
public:
    // Advances `state` and the retained values; returns a single-precision
    // value strictly between 0 and 1. A state of 0 or below re-initialises.
    float next(std::int32_t& state);

private:
    void initialise(std::int32_t& state);

    std::int32_t second_state_ = 123456789;
    std::int32_t shuffle_output_ = 0;
    std::array<std::int32_t, 32> shuffle_table_{};
};

// The generator of one run: its state word and its retained values together,
// so that runs never share anything.
class random_stream {
public:
    explicit random_stream(std::int32_t seed) : state_(seed) {}

    float uniform() { return retained_.next(state_); }
    // Exponential interval with mean 1/rate, by inversion of one uniform draw.
    double exponential(double rate);

    std::int32_t state() const { return state_; }

private:
    std::int32_t state_;
    ran2_retained retained_;
};

// Process-wide forms: every caller's state shares one set of retained values.
float ran2(std::int32_t* seed);
double expdev(std::int32_t* seed, double rate);

}  // namespace resmac
