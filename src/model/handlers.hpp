#pragma once

#include "model/event_list.hpp"
#include "model/mac_system.hpp"
#include "random/ran2.hpp"

// The six event handlers. Each takes the event being executed, already off
// the event list; those that schedule further events insert them into
// `events`, and those that draw take the run's random stream.
namespace resmac {

// Arrivals, departures and frame turnover.
void handle_packet_arrival(const event& e, mac_system& system);
void handle_packet_departure(const event& e, mac_system& system);
void handle_frame_end(const event& e, mac_system& system);

// Request contention and backoff.
void handle_send_request(const event& e, mac_system& system, event_list& events, random_stream& random);
void send_first_attempt_and_schedule_check_result(int user, double t, mac_system& system, event_list& events,
                                                  random_stream& random);
void send_request_and_schedule_check_result(int user, double t, mac_system& system, event_list& events,
                                            random_stream& random);

// Data-slot allocation and result check.
void handle_allocate_data_slots(const event& e, mac_system& system, random_stream& random);
void handle_check_result(const event& e, mac_system& system, event_list& events);

}  // namespace resmac
