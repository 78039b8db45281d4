#pragma once

// Request contention. At every SEND_REQUEST each user whose head packet needs
// a request sends one into the slot that the backoff rule picks from one
// draw; the request is booked in the frame that carries it, and its
// CHECK_RESULT is scheduled in that frame. The rule is a type parameter, so
// that the model's own rule is inlined into these functions.

#include "model/events/event_list.hpp"
#include "model/system/mac_system.hpp"
#include "model/policies/backoff_rule.hpp"
#include "model/core/timeline.hpp"
#include "random/ran2.hpp"

namespace resmac {
namespace contention_detail {

inline constexpr const char* send_outside_frame_message =
    "error in occurrence of a SEND REQUEST; it does not occur within the current frame ";
inline constexpr const char* frame_not_found_message = "error in finding a frame ";

inline bool send_time_in_current_frame(const frame_window& frames, double t) {
    const frame& h = frames.current();
    return !(t < h.start_time || t > h.start_time + FRAME_DURATION);
}

// Books the chosen slot for `p`, the head packet of `user`, and schedules the
// CHECK_RESULT in the frame that carries it. Returns false when the run has
// been stopped. Always inlined into both senders: as a call (GCC's choice)
// it cost about 3 % of a run's instructions, in saved registers and in the
// system's fields loaded again after it.
template <typename Events>
[[gnu::always_inline]] inline bool book_request(int user, packet* p, slot_choice choice, mac_system& system,
                                                Events& events) {
    p->target_frame = system.frames.current().frame_number - 1 + choice.frame_offset;
    const int s = choice.request_slot;
    p->request_slot = s;
    // Frame offset 1 is the current frame.
    frame* g = system.frames.ahead(choice.frame_offset - 1);
    if (g == nullptr) {
        system.log.stop(frame_not_found_message);
        return false;
    }
    g->request_slot_count[s] += 1;
    g->request_slot_owner[s] = user;
    p->state = packet_state::request_sent;
    const run_configuration& c = system.config;
    events.insert({event_type::CHECK_RESULT,
                   check_result_time(g->start_time, c.request_subframe_offset, c.num_request_slots), user});
    return true;
}

}  // namespace contention_detail

// The first request of `p`, the head packet of `user`, at time t, into the slot
// chosen for it; no choice means the SEND_REQUEST falls outside its frame,
// which stops the run here. This and the re-attempt below run once per
// request, so they are always inlined into the SEND_REQUEST handler: as calls
// they cost about 2 % of a run's instructions.
template <typename Events>
[[gnu::always_inline]] inline void send_first_attempt_and_schedule_check_result(int user, packet* p, double t,
                                                                                mac_system& system, Events& events,
                                                                                const slot_choice* choice) {
    using namespace contention_detail;
    p->attempt = 1;
    if (choice == nullptr) {
        system.log.stop(send_outside_frame_message);
        return;
    }
    if (!book_request(user, p, *choice, system, events)) return;
    if (t > system.config.transient_time) system.attempt_stats.attempts(user, 1).sent += 1;
}

// A re-attempt of the head packet of `user`, at time t, likewise.
template <typename Events>
[[gnu::always_inline]] inline void send_request_and_schedule_check_result(int user, packet* p, double t,
                                                                          mac_system& system, Events& events,
                                                                          const slot_choice* choice) {
    using namespace contention_detail;
    const int a = ++p->attempt;
    if (choice == nullptr) {
        system.log.stop(send_outside_frame_message);
        return;
    }
    if (!book_request(user, p, *choice, system, events)) return;
    if (t > system.config.transient_time) {
        attempt_statistics& stats = system.attempt_stats;
        const int j = stats.reattempt_cell(a);
        stats.reattempt_count[j] += 1;
        stats.reattempt_frame_histogram[j][choice->frame_offset] += 1;
        stats.attempts(user, stats.attempt_cell(a)).sent += 1;
    }
}

// Whether the head packet of a ready user sends (a new head, or a re-attempt
// due), and with which attempt: 0 when it does not send.
inline int attempt_to_send(const packet& p) {
    if (p.state == packet_state::waiting) return 1;
    if (p.state == packet_state::reattempt_due) return p.attempt + 1;
    return 0;
}

// The ready users whose head packet sends, in increasing user order, each
// with its record and head packet looked up once for the whole handler; their
// records' second lines are fetched for all of them before the first is
// served.
inline void collect_senders(ready_set& ready, user_table& users, std::vector<sender>& senders) {
    senders.clear();
    ready.visit_in_order_and_clear([&](int u) {
        user_state& record = users[u];
        __builtin_prefetch(&record.z_sum, 1);
        packet* head = record.user_queue;
        const int attempt = attempt_to_send(*head);
        if (attempt == 0) return;
        // Field by field into the table: a whole sender built aside and
        // copied in would be read back wider than it was written, which
        // stalls the copy until the parts reach the cache.
        sender& s = senders.emplace_back();
        s.user = u;
        s.record = &record;
        s.head = head;
        s.attempt = attempt;
    });
}

// Every sender's draw and the slot it picks, in the senders' order, before
// any is served: each choice is a chain of conversions that its booking
// would wait behind, and apart the chains of all senders overlap. A run
// stopped while they are served (at a frame the window does not reach) has
// then drawn for senders it never serves; nothing it reports depends on the
// stream after the stop.
template <typename Backoff>
void choose_slots(std::vector<sender>& senders, random_stream& random, const Backoff& backoff) {
    for (sender& s : senders) s.slot = backoff.choose_slot(random.uniform(), s.attempt);
}

// Users send in increasing order: the order in which they consume the random
// stream is part of the behaviour.
template <typename Backoff, typename Events>
void handle_send_request(const event& e, mac_system& system, Events& events, random_stream& random,
                         const Backoff& backoff) {
    const double t = e.time;
    std::vector<sender>& senders = system.queues.senders;
    collect_senders(system.queues.ready_users, system.queues.users, senders);
    // Outside its frame a SEND_REQUEST stops the run at its first sender,
    // before anything is drawn.
    const bool in_frame = contention_detail::send_time_in_current_frame(system.frames, t);
    if (in_frame) choose_slots(senders, random, backoff);
    for (const sender& s : senders) {
        if (system.log.stopped) return;
        user_state& user = *s.record;
        packet* p = s.head;
        const slot_choice* choice = in_frame ? &s.slot : nullptr;
        if (s.attempt == 1) {
            if (p->arrived_to_empty_queue == 1) {
                p->service_start_time = p->arrival_time;
                if (t > system.config.transient_time) {
                    user.z_sum += t - p->arrival_time;
                    user.z_count += 1;
                }
            } else {
                p->service_start_time = t;
            }
            p->contention_start_time = t;
            send_first_attempt_and_schedule_check_result(s.user, p, t, system, events, choice);
        } else {
            send_request_and_schedule_check_result(s.user, p, t, system, events, choice);
        }
    }
}

// The model's own rule is compiled once for each list it runs on, in
// send_request.cpp.
extern template void handle_send_request<backoff_rule>(const event&, mac_system&, arrival_tournament_event_list&,
                                                       random_stream&, const backoff_rule&);
extern template void handle_send_request<backoff_rule>(const event&, mac_system&, calendar_event_list&, random_stream&,
                                                       const backoff_rule&);

}  // namespace resmac
