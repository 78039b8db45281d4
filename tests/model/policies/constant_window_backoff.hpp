#pragma once

#include "model/core/parameters.hpp"
#include "model/policies/backoff_rule.hpp"
#include "toolkit/numeric.hpp"

namespace resmac::testing {

// A backoff rule without backoff: every attempt, first or re-attempt, draws
// among the same W_0 request slots, its product formed in single precision.
// The truncation number is ignored.
class constant_window_backoff {
public:
    explicit constant_window_backoff(const run_parameters& p)
        : window_(p.initial_window), num_request_slots_(p.num_request_slots) {}

    int frame_window_length() const { return 2 * (window_ / num_request_slots_); }
    int frame_span(int) const { return (window_ + num_request_slots_ - 1) / num_request_slots_; }

    slot_choice choose_slot(float x, int) const {
        const float product = x * static_cast<float>(window_);
        return slot_at_position(ceil_to_int(static_cast<double>(product)), num_request_slots_);
    }

private:
    int window_;
    int num_request_slots_;
};

}  // namespace resmac::testing
