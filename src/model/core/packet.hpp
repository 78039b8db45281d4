#pragma once

namespace resmac {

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
