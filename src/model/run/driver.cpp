/*
 * Turns run-time parameters into compile-time choices of event list and recorder, then runs the
 * matching simulate_with loop. Runs with other rules than the model's leave for
 * simulate_with_chosen_rules first.
 */
#include "model/run/driver.hpp"

#include "model/run/rule_dispatch.hpp"
#include "model/run/simulation.hpp"

#include "model/events/arrival_tournament_event_list.hpp"
#include "model/events/calendar_event_list.hpp"
#include "model/events/event_list_choice.hpp"
#include "model/handlers/handlers.hpp"
#include "model/core/timeline.hpp"

namespace resmac {

// These two definitions back the extern template declarations in the header; the recorder is no
// parameter, so both recorders' loops share them.
template void execute_event<default_policies>(const event&, mac_system&, arrival_tournament_event_list&,
                                              random_stream&, default_policies&);
template void execute_event<default_policies>(const event&, mac_system&, calendar_event_list&, random_stream&,
                                              default_policies&);

namespace {

template <typename Recorder>
run_results simulate_on_chosen_list(const run_parameters& parameters, progress_listener* listener) {
    if (event_list_for(parameters) == event_list_kind::arrival_tournament) {
        arrival_tournament_event_list events(parameters.num_users);
        return simulate_with<arrival_tournament_event_list, default_policies, Recorder>(parameters, events,
                                                                                        listener);
    }
    // Any kind but arrival_tournament ends up here. The list is a local passed by reference, new
    // and empty for each run.
    calendar_event_list events = calendar_event_list::for_run(parameters);
    return simulate_with<calendar_event_list, default_policies, Recorder>(parameters, events, listener);
}

}  // namespace

// The model's own rules run on the list that serves their size best.
run_results simulate(const run_parameters& parameters, progress_listener* listener, series_recording series) {
    // This test comes first because everything below fixes default_policies, which would ignore a
    // different choice of rules.
    if (!uses_model_rules(parameters)) return simulate_with_chosen_rules(parameters, listener, series);
    if (series == series_recording::on) return simulate_on_chosen_list<series_recorder>(parameters, listener);
    return simulate_on_chosen_list<no_series>(parameters, listener);
}

}  // namespace resmac
