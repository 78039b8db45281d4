#pragma once

// The six event handlers, in the order they run within a frame, each in a
// file named for it: frame_end.cpp, packet_departure.cpp, send_request.hpp,
// allocate_data_slots.hpp, check_result.hpp; arrivals fall at any time
// (packet_arrival.cpp). Each takes the event being executed, already off the
// event list, and the parts of the system it touches; those that schedule
// further events insert them into `events`, those that draw take the run's
// random stream, and those that apply a protocol rule take its policy as a
// type parameter, so that the rule is inlined into them.
#include "model/core/event.hpp"
#include "model/events/event_list.hpp"
#include "model/handlers/allocate_data_slots.hpp"
#include "model/handlers/check_result.hpp"
#include "model/handlers/send_request.hpp"
#include "model/system/mac_system.hpp"
#include "random/ran2.hpp"

namespace resmac {

// The frame window slides on by one frame.
void handle_frame_end(const event& e, frame_window& frames);

// A packet granted or dropped in the previous frame leaves its queue; the
// next one, if any, becomes ready to send. The attempt statistics are only
// looked up, to fetch a newly ready user's counters ahead of its request.
void handle_packet_departure(const event& e, const run_configuration& config, user_queues& queues,
                             attempt_statistics& attempt_stats);

// Every user whose head packet needs a request sends one, into the slot the
// backoff rule picks, and its CHECK_RESULT is scheduled.
template <typename Backoff, typename Events>
void handle_send_request(const event& e, mac_system& system, Events& events, random_stream& random,
                         const Backoff& backoff);

// The scheduler grants the frame's uncollided requests that the channel did
// not lose their data slots.
template <typename Scheduler, typename Channel>
void handle_allocate_data_slots(const event& e, const run_configuration& config, frame_window& frames,
                                frame_statistics& stats, const user_queues& queues, Scheduler& scheduler,
                                Channel& channel, random_stream& random);

// The user of the event learns the result of its request in the current
// frame: delivered, dropped after its last attempt, or due for a re-attempt.
// The channel says whether the request was heard alone.
template <typename Channel, typename Events>
void handle_check_result(const event& e, mac_system& system, Events& events, const Channel& channel);

// A packet arrives at its user's finite buffer, or overflows it.
void handle_packet_arrival(const event& e, const run_configuration& config, user_queues& queues,
                           attempt_statistics& attempt_stats);

}  // namespace resmac
