#include "model/run/driver.hpp"


#include "model/run/simulation.hpp"

#include "model/events/arrival_tournament_event_list.hpp"
#include "model/events/calendar_event_list.hpp"
#include "model/events/event_list_choice.hpp"
#include "model/handlers/handlers.hpp"
#include "model/core/timeline.hpp"

namespace resmac {

// Among equal times the event inserted last runs first, so this order is part
// of the behaviour: arrivals of users 1..N, then the three frame events.
// Every user's first arrival is drawn, in user order; one that falls after
// the end of the run would never run, so it is not scheduled. With many users
// at a low rate that is most of them.
void schedule_initial_events(mac_system& system, event_list& events, random_stream& random) {
    using enum event_type;
    const run_configuration& c = system.config;
    for (int u = 1; u <= c.num_users; ++u) {
        const double t = random.exponential(c.arrival_rate);
        if (t <= c.simulation_time) events.insert({PACKET_ARRIVAL, t, u});
    }
    const double offset = c.request_subframe_offset;
    events.insert({SEND_REQUEST, first_send_request_time(offset), 0});
    events.insert({ALLOCATE_DATA_SLOTS, first_allocation_time(offset, c.num_request_slots), 0});
    events.insert({FRAME_END, first_frame_end_time(), 0});
}

template void execute_event<default_policies>(const event&, mac_system&, event_list&, random_stream&,
                                              default_policies&);

namespace {

template <typename Recorder>
run_results simulate_on_chosen_list(const run_parameters& parameters, progress_listener* listener) {
    if (event_list_for(parameters) == event_list_kind::arrival_tournament) {
        arrival_tournament_event_list events(parameters.num_users);
        return simulate_with<arrival_tournament_event_list, default_policies, Recorder>(parameters, events,
                                                                                        listener);
    }
    calendar_event_list events = calendar_event_list::for_run(parameters);
    return simulate_with<calendar_event_list, default_policies, Recorder>(parameters, events, listener);
}

}  // namespace

run_results simulate(const run_parameters& parameters, progress_listener* listener, series_recording series) {
    if (series == series_recording::on) return simulate_on_chosen_list<series_recorder>(parameters, listener);
    return simulate_on_chosen_list<no_series>(parameters, listener);
}

}  // namespace resmac
