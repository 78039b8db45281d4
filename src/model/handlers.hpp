#pragma once

#include "model/allocation.hpp"
#include "model/contention.hpp"
#include "model/event_list.hpp"
#include "model/mac_system.hpp"

// The six event handlers. Each takes the event being executed, already off
// the event list, and the parts of the system it touches; those that schedule
// further events insert them into `events`, those that draw take the run's
// random stream, and the two that apply a protocol rule take its policy.
namespace resmac {

// Arrivals, departures and frame turnover. The attempt statistics are only
// looked up, to fetch a newly ready user's counters ahead of its request.
void handle_packet_arrival(const event& e, const run_configuration& config, user_queues& queues,
                           attempt_statistics& attempt_stats);
void handle_packet_departure(const event& e, const run_configuration& config, user_queues& queues,
                             attempt_statistics& attempt_stats);
void handle_frame_end(const event& e, frame_window& frames);

// Request contention and backoff: contention.hpp. Data-slot allocation and
// result check: allocation.hpp.

}  // namespace resmac
