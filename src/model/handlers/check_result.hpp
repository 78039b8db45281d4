#pragma once

// Each sender learns whether its request was granted, must be tried again,
// or has used its last attempt. The request channel is a type parameter, so
// that the model's own is inlined here.
#include "model/events/event_list.hpp"
#include "model/core/timeline.hpp"
#include "model/policies/request_channel.hpp"
#include "model/system/mac_system.hpp"
#include "toolkit/numeric.hpp"

namespace resmac {
namespace check_result_detail {

inline constexpr const char* frame_order_message = " Error: the frame list is not in the right order";
inline constexpr const char* slot_owner_message = "Error: invalid slot owner";

inline void count_service(user_state& user, const packet& p) {
    const double s = p.completion_time - p.service_start_time;
    user.service_time_sum += s;
    user.service_time_sq_sum += s * s;
    const double w = p.service_start_time - p.arrival_time;
    user.waiting_time_sum += w;
    user.waiting_time_sq_sum += w * w;
}

inline void count_delivery(mac_system& system, int u, user_state& user, const packet& p, int data_slot) {
    user.data_slot_delay_sum += data_slot * DATA_SLOT_DURATION;
    user.y_dash_sum += p.completion_time - p.contention_start_time;
    count_service(user, p);
    const double t = p.departure_time - p.arrival_time;
    user.total_delay_sum += t;
    user.total_delay_sq_sum += t * t;
    user.success_count += 1;
    attempt_statistics& stats = system.attempt_stats;
    stats.attempts(u, stats.attempt_cell(p.attempt)).delivered += 1;
}

template <typename Events>
void schedule_departure(Events& events, int u, const packet& p) {
    events.insert({event_type::PACKET_DEPARTURE, departure_event_time(p.completion_time), u});
}

}  // namespace check_result_detail

template <typename Channel, typename Events>
void handle_check_result(const event& e, mac_system& system, Events& events, const Channel& channel) {
    using namespace check_result_detail;
    const int u = e.user_id;
    const run_configuration& config = system.config;
    const bool counted = e.time > config.transient_time;
    user_state& user = system.queues.users[u];
    packet& p = *user.user_queue;
    const frame& f = system.frames.current();
    if (f.frame_number != p.target_frame) system.log.note(frame_order_message);
    const bool alone_in_slot = channel.heard_alone(f, p.request_slot);
    if (counted) {
        user.request_count += 1;
        if (alone_in_slot) user.uncollided_count += 1;
    }
    const int a = f.data_slot_grant[p.request_slot];
    if (1 <= a && a <= config.num_data_slots) {
        if (f.request_slot_owner[p.request_slot] != u) {
            system.log.stop(slot_owner_message);
            return;
        }
        p.completion_time = completion_time(f.start_time, config.request_subframe_offset);
        p.departure_time = departure_time(p.completion_time, config.num_request_slots, a);
        if (counted) count_delivery(system, u, user, p, a);
        schedule_departure(events, u, p);
    } else if (!attempts_unlimited(config.max_attempt) && p.attempt == config.max_attempt) {
        if (counted) user.max_attempt_drop_count += 1;
        p.completion_time = completion_time(f.start_time, config.request_subframe_offset);
        if (counted) count_service(user, p);
        schedule_departure(events, u, p);
    } else {
        p.state = packet_state::reattempt_due;
        system.queues.ready_users.add(u);
        // The re-attempt counts itself in the next cell, often on a line of
        // its own that the next SEND_REQUEST would otherwise wait for.
        const attempt_statistics& stats = system.attempt_stats;
        stats.attempts.prefetch(u, stats.attempt_cell(p.attempt + 1));
    }
}

// The model's own channel is compiled once for each list it runs on, in
// check_result.cpp.
extern template void handle_check_result<perfect_channel>(const event&, mac_system&, arrival_tournament_event_list&,
                                                          const perfect_channel&);
extern template void handle_check_result<perfect_channel>(const event&, mac_system&, calendar_event_list&,
                                                          const perfect_channel&);

}  // namespace resmac
