#pragma once

#include <concepts>
#include <cstdint>

#include "model/events/event_list.hpp"
#include "model/run/figures.hpp"
#include "model/handlers/buffer_overflow.hpp"
#include "model/handlers/handlers.hpp"
#include "model/core/invariants.hpp"
#include "model/system/mac_system.hpp"
#include "model/core/parameters.hpp"
#include "model/policies/model_policies.hpp"
#include "model/run/progress_listener.hpp"
#include "model/run/series_recorder.hpp"
#include "model/core/results.hpp"
#include "model/core/timeline.hpp"
#include "random/ran2.hpp"

namespace resmac {

// Schedules what a run starts with: each user's first arrival, then the first
// SEND_REQUEST, ALLOCATE_DATA_SLOTS and FRAME_END.
//
// Among equal times the event inserted last runs first, so this order is part
// of the behaviour: arrivals of users 1..N, then the three frame events.
// Every user's first arrival is drawn, in user order; one that falls after
// the end of the run would never run, so it is not scheduled. With many users
// at a low rate that is most of them.
template <typename Traffic>
void schedule_initial_events(mac_system& system, event_list& events, random_stream& random, Traffic& traffic) {
    using enum event_type;
    const run_configuration& c = system.config;
    for (int u = 1; u <= c.num_users; ++u) {
        const double t = traffic.first_arrival(u, random);
        if (t <= c.simulation_time) events.insert({PACKET_ARRIVAL, t, u});
    }
    const double offset = c.request_subframe_offset;
    events.insert({SEND_REQUEST, first_send_request_time(offset), 0});
    events.insert({ALLOCATE_DATA_SLOTS, first_allocation_time(offset, c.num_request_slots), 0});
    events.insert({FRAME_END, first_frame_end_time(), 0});
}

// The arrival event of a user brings one packet, or as many as the traffic
// draws for it.
template <typename Traffic>
void run_arrival(const event& e, mac_system& system, random_stream& random, Traffic& traffic) {
    if constexpr (Traffic::single_packets) {
        handle_packet_arrival(e, system.config, system.queues, system.attempt_stats);
    } else {
        for (int n = traffic.packets_at(e.user_id, random); n > 0; --n)
            handle_packet_arrival(e, system.config, system.queues, system.attempt_stats);
    }
}

// Carries out one event, already taken off the list, by dispatching on its
// type to its handler with the parts of the system that handler touches. An
// event of no known type does nothing; in a checked build it is a broken
// invariant.
template <typename Policies, typename Events>
void execute_event(const event& e, mac_system& system, Events& events, random_stream& random, Policies& policies) {
    switch (e.type) {
        case event_type::PACKET_ARRIVAL: run_arrival(e, system, random, policies.traffic); break;
        case event_type::SEND_REQUEST: handle_send_request(e, system, events, random, policies.backoff); break;
        case event_type::ALLOCATE_DATA_SLOTS:
            handle_allocate_data_slots(e, system.config, system.frames, system.frame_stats, system.queues,
                                       policies.scheduler, policies.channel, random);
            break;
        case event_type::CHECK_RESULT: handle_check_result(e, system, events, policies.channel); break;
        case event_type::PACKET_DEPARTURE:
            handle_packet_departure(e, system.config, system.queues, system.attempt_stats);
            break;
        case event_type::FRAME_END: handle_frame_end(e, system.frames); break;
        default: RESMAC_CHECK(!"an event of no known type"); break;
    }
}

// The model's own protocol is compiled once for each list it runs on, in
// driver.cpp.
extern template void execute_event<default_policies>(const event&, mac_system&, arrival_tournament_event_list&,
                                                     random_stream&, default_policies&);
extern template void execute_event<default_policies>(const event&, mac_system&, calendar_event_list&, random_stream&,
                                                     default_policies&);

// Up to this many users the users' records (192 bytes each) stay in a core's
// own cache between a user's arrivals, and fetching the next arrival's record
// ahead saves nothing (whole runs at 1 000 and 3 000 users measured even).
inline constexpr int users_whose_records_stay_cached = 4096;

// An event list that can tell whose arrival comes next, other events aside.
template <typename List>
concept names_next_arrival = requires(const List& list) {
    { list.next_arrival_user() } -> std::same_as<int>;
};

// Schedules the successor of a periodic event or an arrival taken off the list.
// Always inlined into the loop: the loop is compiled once per recorder, and
// as a call shared by them it cost about 4 % of a run's instructions.
//
// With many users a record has left the cache by its user's next arrival. A
// list that can name the next arrival once this one's successor is placed
// lets that record (in `records_to_fetch`, when not null) be fetched while
// the events before it run.
template <typename List, typename Traffic>
[[gnu::always_inline]] inline void update_event_list(const event& e, List& events, random_stream& random,
                                                     Traffic& traffic, const user_table* records_to_fetch = nullptr) {
    switch (e.type) {
        case event_type::PACKET_ARRIVAL:
            events.insert({event_type::PACKET_ARRIVAL, traffic.next_arrival(e.user_id, e.time, random), e.user_id});
            if constexpr (names_next_arrival<List>) {
                // Its first line, what an arrival touches. (Written out here:
                // as a call to a member function of the table, which only
                // prefetches, GCC took the call for one without effect and
                // dropped it.)
                if (records_to_fetch != nullptr) __builtin_prefetch(&(*records_to_fetch)[events.next_arrival_user()]);
            }
            break;
        case event_type::SEND_REQUEST:
        case event_type::ALLOCATE_DATA_SLOTS:
        case event_type::FRAME_END:
            // Periodic instants are running sums, never recomputed from a frame number.
            events.insert({e.type, e.time + FRAME_DURATION, 0});
            break;
        default: break;
    }
}

// In a checked build, a list that can check its own structure does so before
// the first event, after every power of two of events up to 65 536 and then
// after every 65 536: a full check walks the whole list, and this way both the
// start of a run and its steady state are covered at a small part of its cost.
template <typename List>
void verify_now_and_then(const List& events, double executed) {
    if constexpr (invariants_checked && requires { events.verify(); }) {
        const auto n = static_cast<std::uint64_t>(executed);
        if ((n & (n - 1)) == 0 || n % 65536 == 0) RESMAC_CHECK(events.verify());
    }
}

// One complete run on the given event list, which must start empty. The list
// type is a parameter so that its operations can be inlined into the loop;
// the protocol's policies are one so that a study can vary its rules, and the
// recorder one so that a run without a time series pays nothing for it.
// The users' rows are numbered as `numbering` says; like the list, it
// changes how fast a run goes, never what it computes.
template <typename List, typename Policies = default_policies, typename Recorder = no_series>
run_results simulate_with(const run_parameters& p, List& events, row_numbering numbering,
                          progress_listener* listener = nullptr) {
    Recorder recorder(p);
    Policies policies(p);
    mac_system system(p, policies.backoff, numbering);
    random_stream random(p.seed);
    if (system.frames.empty()) {
        system.log.stop("error: the frame window is empty (W_0 * 2^r is smaller than m)");
        return collect_results(system, p, 0);
    }
    schedule_initial_events(system, events, random, policies.traffic);

    const double progress_interval = listener != nullptr ? listener->events_between_calls() : 0;
    double executed = 0;
    double next_progress = progress_interval;
    [[maybe_unused]] double clock = 0;
    // A user sends at most one packet a frame; one that receives more fills
    // its buffer, and then most of its arrivals only overflow.
    const bool buffers_fill = p.arrival_rate * FRAME_DURATION > 1;
    const user_table* records_to_fetch = p.num_users > users_whose_records_stay_cached ? &system.queues.users : nullptr;
    verify_now_and_then(events, executed);
    event e;
    // Taking the event off first means a successor that ties with it can
    // never be mistaken for it.
    while (events.take_head_until(p.simulation_time, e)) {
        RESMAC_CHECK(e.time >= clock);  // the clock never goes backwards
        if constexpr (invariants_checked) clock = e.time;
        recorder.before(e, system);
        // An arrival of one packet draws nothing and schedules nothing, so
        // its successor can be placed before it runs: the next arrival's
        // record is then fetched while this one waits for its own, where
        // most arrivals follow one another with no other event between.
        const bool successor_first =
            Policies::traffic_type::single_packets && e.type == event_type::PACKET_ARRIVAL;
        if (successor_first) update_event_list(e, events, random, policies.traffic, records_to_fetch);
        // The arrival handler's own first step, taken here without a call
        // where buffers fill; an arrival that brings a batch draws its size
        // first, in the handler.
        if (!(buffers_fill && successor_first && overflows_full_buffer(e, system.config, system.queues)))
            execute_event(e, system, events, random, policies);
        executed += 1;
        if (system.log.stopped) break;
        if (!successor_first) update_event_list(e, events, random, policies.traffic, records_to_fetch);
        verify_now_and_then(events, executed);
        if (listener != nullptr && executed >= next_progress) {
            listener->progress(e.time, executed);
            next_progress += progress_interval;
        }
    }
    run_results results = collect_results(system, p, executed);
    recorder.hand_over(results);
    return results;
}

// A run numbering its users' rows as suits its parameters (row_numbering_for).
template <typename List, typename Policies = default_policies, typename Recorder = no_series>
run_results simulate_with(const run_parameters& p, List& events, progress_listener* listener = nullptr) {
    return simulate_with<List, Policies, Recorder>(p, events, row_numbering_for(p), listener);
}

}  // namespace resmac
