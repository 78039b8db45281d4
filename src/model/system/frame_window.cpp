/*
 * Lays a ring of frames over one block of ints and turns it over. The constructor and advance()
 * both number, time and clear frames through create_next_frame_in_sequence, whose counters keep
 * the numbers consecutive.
 */
#include "model/system/frame_window.hpp"

#include <algorithm>

#include "model/core/invariants.hpp"

namespace resmac {

frame_window::frame_window(int frame_count, int num_request_slots)
    : slots_per_frame_(num_request_slots + 1),
      slot_storage_(static_cast<std::size_t>(frame_count) * 3 * static_cast<std::size_t>(slots_per_frame_)),
      ring_(static_cast<std::size_t>(frame_count)) {
    int* storage = slot_storage_.data();
    // With 4 request slots each array takes 5 ints, so the second frame's arrays start at int 15.
    for (frame& f : ring_) {
        f.request_slot_count = storage;
        f.request_slot_owner = storage + slots_per_frame_;
        f.data_slot_grant = storage + 2 * slots_per_frame_;
        storage += 3 * slots_per_frame_;
        create_next_frame_in_sequence(f);
    }
}

void frame_window::create_next_frame_in_sequence(frame& f) {
    f.frame_number = last_frame_number + 1.0;
    last_frame_number = f.frame_number;
    f.start_time = last_frame_start + FRAME_DURATION;
    last_frame_start = f.start_time;
    std::fill_n(f.request_slot_count, slots_per_frame_, 0);
    std::fill_n(f.request_slot_owner, slots_per_frame_, 0);
    std::fill_n(f.data_slot_grant, slots_per_frame_, -1);
}

void frame_window::advance() {
    RESMAC_CHECK(!ring_.empty());
    [[maybe_unused]] const double ending = current().frame_number;
    // Rewriting comes before head_ moves, so the finished frame's place becomes the tail: of
    // frames 7 to 10, 7 turns into 11 and 8 becomes current.
    create_next_frame_in_sequence(ring_[head_]);
    head_ = wrapped(head_ + 1);
    // Consecutive numbers from the new current frame to the new tail.
    RESMAC_CHECK(current().frame_number == ending + 1.0);
    RESMAC_CHECK(last_frame_number == ending + static_cast<double>(ring_.size()));
}

}  // namespace resmac
