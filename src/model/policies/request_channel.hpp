#pragma once

#include <cstddef>
#include <vector>

#include "model/core/frame.hpp"
#include "model/core/parameters.hpp"
#include "random/ran2.hpp"

namespace resmac {

// The channel the requests cross. The allocation asks it, slot by slot in
// increasing order, whether each uncollided request of the frame is lost;
// a lost request is treated like a collided one: it gets no data slot and its
// user does not count it as uncollided when it checks the result. The answers
// hold for the current frame, whose results are checked before the next
// allocation.

// No request is lost, and nothing is drawn: the model's own channel.
class perfect_channel {
public:
    explicit perfect_channel(const run_parameters&) {}
    static constexpr bool loses_nothing = true;

    bool lose(int, random_stream&) { return false; }
    bool heard_alone(const frame& f, int slot) const { return f.request_slot_count[slot] == 1; }
};

// Each uncollided request is lost with chance request_error: one draw per
// uncollided request, lost when the draw lies below request_error.
class lossy_channel {
public:
    explicit lossy_channel(const run_parameters& p)
        : error_(p.request_error), lost_(static_cast<std::size_t>(p.num_request_slots) + 1, 0) {}
    static constexpr bool loses_nothing = false;

    bool lose(int slot, random_stream& random) {
        const bool lost = static_cast<double>(random.uniform()) < error_;
        lost_[static_cast<std::size_t>(slot)] = lost ? 1 : 0;
        return lost;
    }
    bool heard_alone(const frame& f, int slot) const {
        return f.request_slot_count[slot] == 1 && lost_[static_cast<std::size_t>(slot)] == 0;
    }

private:
    double error_;
    std::vector<unsigned char> lost_;  // by request slot 1..m, for the current frame
};

}  // namespace resmac
