#pragma once

namespace resmac {

// The six kinds of event, with the codes a debugging dump prints.
enum class event_type : int {
    ALLOCATE_DATA_SLOTS = 1,
    CHECK_RESULT = 2,
    FRAME_END = 3,
    PACKET_ARRIVAL = 4,
    PACKET_DEPARTURE = 5,
    SEND_REQUEST = 6,
};

// One scheduled occurrence. The event list keeps these by value and orders
// them by time; the three frame-wide events carry user 0.
struct event {
    event_type type{};
    double time = 0;
    int user_id = 0;
};


}  // namespace resmac
