#pragma once

#include <cstddef>
#include <vector>

#include "model/core/invariants.hpp"
#include "model/core/durations.hpp"
#include "model/core/frame.hpp"

namespace resmac {

// The frames from the current one onward into which requests can be booked,
// kept as a ring: the slot of frame n is n mod size, so looking up a frame
// some frames on from the current one costs O(1), and turning a frame over reuses the finished frame's
// storage for the new one at the tail, at a cost of O(m).
//
// Invariant: the window holds `size()` frames with consecutive numbers; the
// head is the current frame. Numbers and start times come from two counters,
// each a running sum (start times drift from number * FRAME_DURATION in the
// last bits, and events are scheduled on the same running sums).
class frame_window {
public:
    frame_window(int frame_count, int num_request_slots);

    bool empty() const { return ring_.empty(); }
    std::size_t size() const { return ring_.size(); }
    // The window must not be empty: validation refuses runs whose window would be.
    frame& current() {
        RESMAC_CHECK(!ring_.empty());
        return ring_[head_];
    }
    const frame& current() const {
        RESMAC_CHECK(!ring_.empty());
        return ring_[head_];
    }
    // The frame `frames_on` frames after the current one (0: the current one),
    // or null when the window does not reach that far.
    frame* ahead(int frames_on) {
        if (frames_on < 0 || static_cast<std::size_t>(frames_on) >= ring_.size()) return nullptr;
        return &ring_[wrapped(head_ + static_cast<std::size_t>(frames_on))];
    }
    // The current frame ends: it leaves at the head and a new frame joins at the tail.
    void advance();

    double last_frame_number = -1.0;
    double last_frame_start = -1.0 * FRAME_DURATION;

private:
    // A ring index from one that may have gone past the end once, as every
    // index below head + size does: a subtraction instead of a division.
    std::size_t wrapped(std::size_t i) const { return i < ring_.size() ? i : i - ring_.size(); }

    // Gives f the next number and start time, with every slot empty and ungranted.
    void create_next_frame_in_sequence(frame& f);

    int slots_per_frame_;  // m + 1: index 0 is never used
    std::vector<int> slot_storage_;
    std::vector<frame> ring_;
    std::size_t head_ = 0;
};

}  // namespace resmac
