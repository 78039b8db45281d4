#pragma once

namespace resmac {

// Durations that fix the structure of a frame, in seconds.
inline constexpr double FRAME_DURATION = 0.001;
inline constexpr double REQUEST_SLOT_DURATION = 2.4e-6;
inline constexpr double DATA_SLOT_DURATION = 3.76e-5;

enum event_type : int {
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
    int type = 0;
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

// One packet of one user's buffer, from its arrival to its departure.
struct packet {
    int user_id = 0;
    double arrival_time = 0;
    int in_contention = 0;  // 0 until the first request has been sent
    int request_state = 1;  // 1: no re-attempt due; 2: re-attempt due at the next SEND_REQUEST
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
