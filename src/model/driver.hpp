#pragma once

#include "model/event_list.hpp"
#include "model/figures.hpp"
#include "model/mac_system.hpp"
#include "model/parameters.hpp"
#include "model/results.hpp"
#include "random/ran2.hpp"

namespace resmac {

// Schedules what a run starts with: each user's first arrival, then the first
// SEND_REQUEST, ALLOCATE_DATA_SLOTS and FRAME_END.
void schedule_initial_events(mac_system& system, event_list& events, random_stream& random);

// Carries out one event, already taken off the list, by dispatching on its type.
void execute_event(const event& e, mac_system& system, event_list& events, random_stream& random);

// Called every so many events with the simulated time reached and the events
// executed so far; a front end can show progress with it.
struct progress_listener {
    virtual ~progress_listener() = default;
    virtual void progress(double simulated_time, double events_executed) = 0;
};

// Schedules the successor of a periodic event or an arrival that has just run.
template <typename List>
void update_event_list(const event& e, mac_system& system, List& events, random_stream& random) {
    switch (e.type) {
        case PACKET_ARRIVAL:
            events.insert({PACKET_ARRIVAL, e.time + random.exponential(system.arrival_rate), e.user_id});
            break;
        case SEND_REQUEST:
        case ALLOCATE_DATA_SLOTS:
        case FRAME_END:
            // Periodic instants are running sums, never recomputed from a frame number.
            events.insert({e.type, e.time + FRAME_DURATION, 0});
            break;
        default: break;
    }
}

// With many users an event's user state has long left the cache when the
// event comes. A list that can name an event a few places ahead lets its
// user's state be fetched while the events in between run.
template <typename List>
void prefetch_upcoming_user(const List& events, const mac_system& system) {
    if constexpr (requires { events.upcoming(); }) {
        if (const event* next = events.upcoming()) __builtin_prefetch(&system.users[next->user_id]);
    }
}

// One complete run on the given event list, which must start empty. The list
// type is a parameter so that its operations can be inlined into the loop.
template <typename List>
run_results simulate_with(const run_parameters& p, List& events, progress_listener* listener = nullptr) {
    mac_system system(p);
    random_stream random(p.seed);
    if (system.frames.empty()) {
        system.log.stop("error: the frame window is empty (W_0 * 2^r is smaller than m)");
        return collect_results(system, p, 0);
    }
    schedule_initial_events(system, events, random);

    constexpr double progress_interval = 1 << 20;
    double executed = 0;
    double next_progress = progress_interval;
    while (!events.empty() && events.head().time <= p.simulation_time) {
        // Taking the event off first means a successor that ties with it can
        // never be mistaken for it.
        const event e = events.take_head();
        execute_event(e, system, events, random);
        executed += 1;
        if (system.log.stopped) break;
        update_event_list(e, system, events, random);
        prefetch_upcoming_user(events, system);
        if (listener != nullptr && executed >= next_progress) {
            listener->progress(e.time, executed);
            next_progress += progress_interval;
        }
    }
    return collect_results(system, p, executed);
}

}  // namespace resmac
