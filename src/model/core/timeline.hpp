#pragma once

#include "model/core/durations.hpp"

// The instants at which events fall within a frame. A frame that starts at s
// holds, in this order: a gap of D = request_subframe_offset, the m request
// slots, then the k data slots, which end exactly at s + FRAME_DURATION.
// Within one frame the events run: FRAME_END of the previous frame (at s), the
// departures settled in the previous frame, SEND_REQUEST, ALLOCATE_DATA_SLOTS,
// then the CHECK_RESULTs of the frame's requests. Every sum below is formed
// left to right exactly as bracketed: the reports depend on the last bits.
namespace resmac {

// Fractions of a data slot at which three kinds of event are placed.
inline constexpr double allocation_fraction = 0.5;   // ALLOCATE_DATA_SLOTS, mid first data slot
inline constexpr double check_fraction = 0.75;       // CHECK_RESULT, after the allocation
inline constexpr double departure_fraction = 0.01;   // PACKET_DEPARTURE, just before the next requests
inline constexpr double departure_lead = departure_fraction * DATA_SLOT_DURATION;

inline double request_subframe_offset(int m, int k) {
    return (FRAME_DURATION - static_cast<double>(m) * REQUEST_SLOT_DURATION) -
           static_cast<double>(k) * DATA_SLOT_DURATION;
}

inline double request_subframe_length(int m) { return static_cast<double>(m) * REQUEST_SLOT_DURATION; }

inline double first_send_request_time(double offset) { return offset; }

inline double first_allocation_time(double offset, int m) {
    return (offset + request_subframe_length(m)) + DATA_SLOT_DURATION / 2;
}

inline double first_frame_end_time() { return FRAME_DURATION; }

// CHECK_RESULT of a request carried by the frame starting at frame_start.
inline double check_result_time(double frame_start, double offset, int m) {
    return ((frame_start + offset) + request_subframe_length(m)) + check_fraction * DATA_SLOT_DURATION;
}

// End of a packet's contention: the next frame's request subframe starts.
inline double completion_time(double frame_start, double offset) { return (frame_start + FRAME_DURATION) + offset; }

inline double departure_event_time(double completion) { return completion - departure_lead; }

// End of data slot `slot` in the data subframe that follows `completion`.
inline double departure_time(double completion, int m, int slot) {
    return (completion + request_subframe_length(m)) + slot * DATA_SLOT_DURATION;
}

}  // namespace resmac
