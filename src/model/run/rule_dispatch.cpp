/*
 * Turns the rule numbers in a run's parameters into template arguments, one choice at a time.
 * Nested visits pick backoff, scheduler and traffic; the channel then follows from the request
 * error and the recorder from the series flag. Parameters and listener pass through each step
 * unchanged until the last one builds the event list and starts the driver on it.
 */
#include "model/run/rule_dispatch.hpp"

#include "model/events/calendar_event_list.hpp"
#include "model/policies/model_policies.hpp"
#include "model/policies/rule_lists.hpp"
#include "model/run/driver.hpp"

namespace resmac {
namespace {

template <typename Policies, typename Recorder>
run_results run_on_calendar(const run_parameters& p, progress_listener* listener) {
    calendar_event_list events = calendar_event_list::for_run(p);
    return simulate_with<calendar_event_list, Policies, Recorder>(p, events, listener);
}

template <typename Policies>
run_results run_recording(const run_parameters& p, progress_listener* listener, series_recording series) {
    if (series == series_recording::on) return run_on_calendar<Policies, series_recorder>(p, listener);
    return run_on_calendar<Policies, no_series>(p, listener);
}

template <typename Backoff, typename Scheduler, typename Traffic>
run_results run_with_channel(const run_parameters& p, progress_listener* listener, series_recording series) {
    // Exactly 0 selects perfect_channel; a tiny nonzero value such as 1e-9 already selects
    // lossy_channel.
    if (p.request_error == 0)
        return run_recording<model_policies<Backoff, Scheduler, Traffic, perfect_channel>>(p, listener, series);
    return run_recording<model_policies<Backoff, Scheduler, Traffic, lossy_channel>>(p, listener, series);
}

}  // namespace

bool uses_model_rules(const run_parameters& p) {
    return p.backoff == 0 && p.scheduler == 0 && p.traffic == 0 && p.request_error == 0;
}

run_results simulate_with_chosen_rules(const run_parameters& p, progress_listener* listener,
                                       series_recording series) {
    // Each lambda receives its rule as a type, not as an argument, so the rules picked outside
    // stay nameable in the innermost call.
    return visit_rule(backoff_rules{}, p.backoff, [&]<typename Backoff>() {
        return visit_rule(scheduler_rules{}, p.scheduler, [&]<typename Scheduler>() {
            return visit_rule(traffic_rules{}, p.traffic, [&]<typename Traffic>() {
                return run_with_channel<Backoff, Scheduler, Traffic>(p, listener, series);
            });
        });
    });
}

}  // namespace resmac
