#include "model/tables/validation.hpp"

#include <cmath>

#include "model/memory/footprint.hpp"
#include "model/policies/rule_lists.hpp"
#include "model/core/durations.hpp"
#include "model/core/timeline.hpp"

namespace resmac {
namespace {

refusal naming(refusal_reason reason, parameter_id id, const run_parameters& v) {
    return {reason, id, value_of(v, parameter_row(id))};
}

// The rules that tie an argument to the ones before it, judged at that argument.
std::optional<refusal_reason> broken_link(parameter_id id, const run_parameters& v) {
    using p = parameter_id;
    switch (id) {
        case p::truncation_number:
            if (max_window_exact(v) > static_cast<double>(INT_MAX))
                return refusal_reason::max_window_too_large;
            return std::nullopt;
        case p::num_request_slots:
            if (max_window_exact(v) < v.num_request_slots) return refusal_reason::frame_window_empty;
            return std::nullopt;
        case p::num_data_slots:
            // The departures of a frame must fall before the next request subframe.
            if (request_subframe_offset(v.num_request_slots, v.num_data_slots) < departure_lead)
                return refusal_reason::subframes_do_not_fit;
            return std::nullopt;
        case p::simulation_time:
            if (!(v.simulation_time > v.transient_time)) return refusal_reason::ends_before_warm_up;
            return std::nullopt;
        default:
            return std::nullopt;
    }
}

// A step the clock keeps fewer than the wanted bits of, near the end of the run.
bool vanishes_at_end(double step, double simulation_time) {
    return step < std::ldexp(simulation_time, -clock_resolution_bits);
}

// On-off periods that vanish into the clock would never let it move on, and
// the gaps while on are shorter than the mean gap by on / (on + off).
std::optional<refusal> unresolved_on_off(const run_parameters& v) {
    for (const parameter_id period : {parameter_id::on_time, parameter_id::off_time})
        if (vanishes_at_end(value_of(v, parameter_row(period)), v.simulation_time))
            return naming(refusal_reason::period_unresolved, period, v);
    if (vanishes_at_end(v.on_time / (v.arrival_rate * (v.on_time + v.off_time)), v.simulation_time))
        return naming(refusal_reason::arrival_gap_unresolved, parameter_id::arrival_rate, v);
    return std::nullopt;
}

}  // namespace

std::optional<refusal> check_argument(parameter_id id, const run_parameters& v) {
    if (!parameter_row(id).range.contains(value_of(v, parameter_row(id))))
        return naming(refusal_reason::outside_range, id, v);
    if (auto reason = broken_link(id, v)) return naming(*reason, id, v);
    return std::nullopt;
}

std::optional<refusal> check_whole_run(const run_parameters& v) {
    const double needed = estimated_footprint_bytes(v);
    if (needed > static_cast<double>(footprint_limit_bytes))
        return refusal{refusal_reason::footprint_too_large, std::nullopt, needed};
    // A simulation time too long for the frame step is the fault whatever the rate.
    if (vanishes_at_end(FRAME_DURATION, v.simulation_time))
        return naming(refusal_reason::frame_step_unresolved, parameter_id::simulation_time, v);
    if (vanishes_at_end(1.0 / v.arrival_rate, v.simulation_time))
        return naming(refusal_reason::arrival_gap_unresolved, parameter_id::arrival_rate, v);
    if (v.traffic == traffic_index<on_off_traffic>()) return unresolved_on_off(v);
    return std::nullopt;
}

std::optional<refusal> first_refusal(const run_parameters& v) {
    for (const parameter_info& p : parameter_table())
        if (auto found = check_argument(p.id, v)) return found;
    return check_whole_run(v);
}

}  // namespace resmac
