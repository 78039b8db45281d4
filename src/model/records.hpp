#pragma once

namespace resmac {

// Durations that fix the structure of a frame, in seconds.
inline constexpr double FRAME_DURATION = 0.001;
inline constexpr double REQUEST_SLOT_DURATION = 2.4e-6;
inline constexpr double DATA_SLOT_DURATION = 3.76e-5;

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

// One MAC frame. The per-slot arrays have m + 1 entries indexed by request
// slot 1..m (entry 0 is never read); their storage belongs to the frame window.
struct frame {
    double frame_number = 0;  // a whole number: frames are looked up by exact equality
    double start_time = 0;
    int* request_slot_count = nullptr;  // requests sent into slot s
    int* request_slot_owner = nullptr;  // last user that booked slot s, 0 for none
    // Data slot (1..k) granted to the request in slot s, -1 for none. A user
    // books at most one slot of a frame, so this is the user's grant too.
    int* data_slot_grant = nullptr;
};

// Where a packet stands in contention. Only the head packet of a queue moves
// on from `waiting`. A packet whose fate is settled (delivered or dropped)
// stays `request_sent` until its departure: the event pending for its user,
// a CHECK_RESULT or a PACKET_DEPARTURE, tells the two apart.
enum class packet_state : int {
    waiting = 0,        // no request sent yet
    request_sent = 1,   // a request outstanding, or the fate settled
    reattempt_due = 2,  // the last request failed; the next SEND_REQUEST re-sends it
};

// One packet of one user's buffer, from its arrival to its departure.
struct packet {
    int user_id = 0;
    double arrival_time = 0;
    packet_state state = packet_state::waiting;
    int attempt = 0;
    double target_frame = 0;  // frame carrying the most recent request
    int request_slot = 0;
    int arrived_to_empty_queue = 0;
    double contention_start_time = 0;
    double service_start_time = 0;
    double completion_time = 0;
    double departure_time = 0;
    packet* next = nullptr;
};

}  // namespace resmac
