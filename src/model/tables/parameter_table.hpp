#pragma once

// The run parameters as data: the eleven arguments of the command line, then
// the protocol's rules and the values only some rules use. Each row says
// where it stands on the command line (if at all), how studies and databases
// name it, what it holds and which member of run_parameters it fills. Every
// front end and tool (the simulator, the study tool, the results database,
// bindings for other languages) reads this table instead of spelling the
// parameters out again. The rules that tie several parameters together live
// in model/tables/validation.hpp.

#include <array>
#include <climits>
#include <cstddef>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "model/core/parameters.hpp"
#include "model/policies/rule_lists.hpp"
#include "model/tables/table_order.hpp"

namespace resmac {

// One identifier per parameter, in table order: the value is the parameter's
// index in parameter_table(). The command-line arguments come first, in
// command-line order.
enum class parameter_id : std::size_t {
    initial_window,
    truncation_number,
    max_attempt,
    num_users,
    num_request_slots,
    num_data_slots,
    buffer_size,
    arrival_rate,
    seed,
    transient_time,
    simulation_time,
    series_frames,
    backoff,
    scheduler,
    traffic,
    request_error,
    backoff_base,
    on_time,
    off_time,
    batch_mean,
};
inline constexpr std::size_t parameter_count = 20;

constexpr std::size_t index_of(parameter_id id) { return static_cast<std::size_t>(id); }

// Integers are 32-bit signed; reals are doubles; a choice is one of a list of
// names, held as the name's index (a rule's index in its rule list).
enum class parameter_kind { integer, real, choice };

// The values an argument accepts on its own: low < value (or <=) and
// value < high (or <=). A not-a-number value is never inside.
struct accepted_range {
    double low;
    bool low_included;
    double high;
    bool high_included;

    constexpr bool contains(double value) const {
        const bool above = low_included ? value >= low : value > low;
        const bool below = high_included ? value <= high : value < high;
        return above && below;
    }
};

inline constexpr accepted_range positive_integer{1, true, INT_MAX, true};
inline constexpr accepted_range non_negative_integer{0, true, INT_MAX, true};
inline constexpr accepted_range negative_integer{INT_MIN, true, -1, true};
inline constexpr accepted_range positive_finite_real{0, false, std::numeric_limits<double>::infinity(), false};
inline constexpr accepted_range probability_below_one{0, true, 1, false};
inline constexpr accepted_range finite_above_one{1, false, std::numeric_limits<double>::infinity(), false};
// A mean batch far beyond any buffer would only spend the run on overflows.
inline constexpr accepted_range batch_mean_range{1, true, 1e6, true};

// The rule a choice must name for a parameter to be used: "on_time applies
// only to traffic = on-off". Elsewhere the parameter is not applicable.
struct rule_condition {
    parameter_id choice;
    std::string_view rule;
};

struct parameter_info {
    parameter_id id;
    int position;             // 1-based position on resmac's command line; 0: not on it
    std::string_view name;    // as in the usage text; also the study file's key, e.g. "N-user"
    std::string_view column;  // column of the results database, e.g. "num_users"
    parameter_kind kind;
    std::string_view unit;    // "" when the value has no unit
    std::string_view label;   // axis label, e.g. "number of users N"
    accepted_range range;     // what the argument accepts on its own
    // The member of run_parameters the argument fills: integer_member for
    // integer arguments, real_member for real ones; the other is null.
    int run_parameters::*integer_member;
    double run_parameters::*real_member;
    // The value where none is given (a study file that leaves the parameter
    // out, a parameter that is not on the command line); none: it must be given.
    std::optional<double> default_value;
    // A choice's names, the value being the index of one; empty for numbers.
    std::span<const std::string_view> choices = {};
    // For a parameter only one rule uses: that rule.
    std::optional<rule_condition> only_for = std::nullopt;
};

namespace detail {
constexpr parameter_info integer_parameter(parameter_id id, int position, std::string_view name,
                                           std::string_view column, std::string_view unit, std::string_view label,
                                           accepted_range range, int run_parameters::*member,
                                           std::optional<double> default_value = std::nullopt) {
    return {id, position, name, column, parameter_kind::integer, unit, label, range, member, nullptr, default_value};
}
constexpr parameter_info real_parameter(parameter_id id, int position, std::string_view name,
                                        std::string_view column, std::string_view unit, std::string_view label,
                                        accepted_range range, double run_parameters::*member,
                                        std::optional<double> default_value = std::nullopt,
                                        std::optional<rule_condition> only_for = std::nullopt) {
    return {id, position, name, column, parameter_kind::real, unit, label, range, nullptr, member, default_value,
            {}, only_for};
}
// A rule, chosen by name among those of its list; the default is the list's first.
template <typename Rules>
constexpr parameter_info choice_parameter(parameter_id id, std::string_view name, std::string_view label,
                                          int run_parameters::*member) {
    return {id, 0, name, name, parameter_kind::choice, "", label,
            accepted_range{0, true, static_cast<double>(Rules::size - 1), true}, member, nullptr, 0.0,
            std::span<const std::string_view>(Rules::names), std::nullopt};
}
}  // namespace detail

// The simulation time must also exceed the transient time (model/tables/validation.hpp).
inline constexpr std::array<parameter_info, parameter_count> parameters_in_order{{
    detail::integer_parameter(parameter_id::initial_window, 1, "W_0", "initial_window", "request slots",
                              "initial window W_0", positive_integer, &run_parameters::initial_window),
    detail::integer_parameter(parameter_id::truncation_number, 2, "r", "truncation_number", "", "truncation number r",
                              non_negative_integer, &run_parameters::truncation_number),
    detail::integer_parameter(parameter_id::max_attempt, 3, "R", "max_attempt", "", "maximum attempts R",
                              positive_integer, &run_parameters::max_attempt),
    detail::integer_parameter(parameter_id::num_users, 4, "N-user", "num_users", "", "number of users N",
                              positive_integer, &run_parameters::num_users),
    detail::integer_parameter(parameter_id::num_request_slots, 5, "m-request-slot", "num_request_slots", "",
                              "request slots per frame m", positive_integer, &run_parameters::num_request_slots),
    detail::integer_parameter(parameter_id::num_data_slots, 6, "k-data-slot", "num_data_slots", "",
                              "data slots per frame k", positive_integer, &run_parameters::num_data_slots),
    detail::integer_parameter(parameter_id::buffer_size, 7, "buffer_size", "buffer_size", "packets", "buffer size",
                              positive_integer, &run_parameters::buffer_size),
    detail::real_parameter(parameter_id::arrival_rate, 8, "arrival_rate", "arrival_rate", "packets/s per user",
                           "arrival rate", positive_finite_real, &run_parameters::arrival_rate),
    detail::integer_parameter(parameter_id::seed, 9, "seed", "seed", "", "seed", negative_integer,
                              &run_parameters::seed, -1),
    detail::real_parameter(parameter_id::transient_time, 10, "transient-time", "transient_time", "s",
                           "transient time", positive_finite_real, &run_parameters::transient_time),
    detail::real_parameter(parameter_id::simulation_time, 11, "simulation-time", "simulation_time", "s",
                           "simulation time", positive_finite_real, &run_parameters::simulation_time),
    detail::integer_parameter(parameter_id::series_frames, 0, "series_frames", "series_frames", "frames",
                              "frames per series interval", positive_integer, &run_parameters::series_frames,
                              default_series_frames),
    detail::choice_parameter<backoff_rules>(parameter_id::backoff, "backoff", "backoff rule",
                                            &run_parameters::backoff),
    detail::choice_parameter<scheduler_rules>(parameter_id::scheduler, "scheduler", "data-slot scheduler",
                                              &run_parameters::scheduler),
    detail::choice_parameter<traffic_rules>(parameter_id::traffic, "traffic", "traffic", &run_parameters::traffic),
    detail::real_parameter(parameter_id::request_error, 0, "request_error", "request_error", "",
                           "request error probability e", probability_below_one, &run_parameters::request_error, 0),
    detail::real_parameter(parameter_id::backoff_base, 0, "backoff_base", "backoff_base", "", "backoff base b",
                           finite_above_one, &run_parameters::backoff_base, 2,
                           rule_condition{parameter_id::backoff, exponential_backoff::name}),
    detail::real_parameter(parameter_id::on_time, 0, "on_time", "on_time", "s", "mean on time", positive_finite_real,
                           &run_parameters::on_time, 1, rule_condition{parameter_id::traffic, on_off_traffic::name}),
    detail::real_parameter(parameter_id::off_time, 0, "off_time", "off_time", "s", "mean off time",
                           positive_finite_real, &run_parameters::off_time, 1,
                           rule_condition{parameter_id::traffic, on_off_traffic::name}),
    detail::real_parameter(parameter_id::batch_mean, 0, "batch_mean", "batch_mean", "packets", "mean batch size",
                           batch_mean_range, &run_parameters::batch_mean, 2,
                           rule_condition{parameter_id::traffic, batch_traffic::name}),
}};

// Rows sit at the index of their id; the command-line arguments come first,
// numbered 1, 2, ... in table order; each row names the member of its kind.
constexpr bool parameter_table_is_in_order() {
    int next_position = 1;
    if (!rows_in_id_order(parameters_in_order)) return false;
    for (const parameter_info& p : parameters_in_order) {
        if (p.position != 0 && p.position != next_position++) return false;
        if (p.position == 0) next_position = -1;  // no command-line argument after this row
        if ((p.kind != parameter_kind::real) != (p.integer_member != nullptr)) return false;
        if ((p.kind == parameter_kind::choice) != !p.choices.empty()) return false;
        if ((p.kind == parameter_kind::real) != (p.real_member != nullptr)) return false;
    }
    return true;
}
static_assert(parameter_table_is_in_order(), "every row at the index of its id, with the member of its kind");

// resmac's positional arguments: the rows with a position.
constexpr int command_line_argument_count() {
    int count = 0;
    for (const parameter_info& p : parameters_in_order) count += p.position > 0 ? 1 : 0;
    return count;
}
static_assert(command_line_argument_count() == 11, "resmac takes eleven positional arguments");

// Every parameter, the eleven arguments first in command-line order.
constexpr const std::array<parameter_info, parameter_count>& parameter_table() { return parameters_in_order; }
constexpr const parameter_info& parameter_row(parameter_id id) { return parameters_in_order[index_of(id)]; }

// The index of the parameter with this name ("N-user"), if there is one.
std::optional<std::size_t> find_parameter(std::string_view name);

// The rows from `backoff` on are the protocol's rules and the values only
// some rules use; a run of the model's own rules holds their defaults.
constexpr bool is_protocol_rule(const parameter_info& p) { return p.id >= parameter_id::backoff; }

// The index of a choice's name ("linear"), if the choice has it.
std::optional<double> find_choice(const parameter_info& info, std::string_view name);
// "binary-exponential, constant, linear, exponential": a choice's names.
std::string choice_names(const parameter_info& info);

// Whether the rules in `values` use the parameter (every parameter but those
// only one rule uses). One that is not used is not applicable to the run.
bool applies(const parameter_info& info, const run_parameters& values);
// "on_time applies only to traffic = on-off".
std::string applies_only_text(const parameter_info& info);
// The parameters the run's rules do not use, set to their defaults, so that
// runs that differ only in them are the same run.
run_parameters with_unused_at_defaults(run_parameters values);

// One argument's value as a double (the integer ones are 32-bit, so exact).
double value_of(const run_parameters& parameters, const parameter_info& info);
// Stores a value into the argument's member; an integer argument takes the
// value truncated, which must lie within the 32-bit range.
void assign(run_parameters& parameters, const parameter_info& info, double value);

// Every argument's value as a double, in command-line order.
using parameter_values = std::array<double, parameter_count>;
parameter_values values_of(const run_parameters& parameters);
run_parameters parameters_from(const parameter_values& values);

// Parameters with every default value of the table set, the others zero.
run_parameters parameters_with_defaults();

}  // namespace resmac
