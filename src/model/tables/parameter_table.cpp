/*
 * Looks up rows of the parameter table by name and converts between run_parameters and arrays of
 * doubles. Reads and writes go through value_of and assign, which follow the row's member pointer,
 * so the loops here name no parameter. Whether a parameter applies is found by comparing rule
 * indices.
 */
#include "model/tables/parameter_table.hpp"

namespace resmac {

std::optional<std::size_t> find_parameter(std::string_view name) {
    for (const parameter_info& p : parameter_table())
        if (p.name == name) return index_of(p.id);
    return std::nullopt;
}

std::optional<double> find_choice(const parameter_info& info, std::string_view name) {
    for (std::size_t i = 0; i < info.choices.size(); ++i)
        if (info.choices[i] == name) return static_cast<double>(i);
    return std::nullopt;
}

std::string choice_names(const parameter_info& info) {
    std::string names;
    for (std::string_view choice : info.choices) names += (names.empty() ? "" : ", ") + std::string(choice);
    return names;
}

bool applies(const parameter_info& info, const run_parameters& values) {
    if (!info.only_for) return true;
    const parameter_info& choice = parameter_row(info.only_for->choice);
    // Both sides are list indices held as doubles, so equality is exact. A rule name missing from
    // the list gives an empty optional, which equals no number: the parameter then never applies.
    return find_choice(choice, info.only_for->rule) == value_of(values, choice);
}

std::string applies_only_text(const parameter_info& info) {
    if (!info.only_for) return std::string(info.name) + " applies to every run";
    return std::string(info.name) + " applies only to " + std::string(parameter_row(info.only_for->choice).name) +
           " = " + std::string(info.only_for->rule);
}

run_parameters with_unused_at_defaults(run_parameters values) {
    // Conditions are judged on this untouched copy, so resetting one row cannot sway the test of a
    // later one.
    const run_parameters given = values;
    for (const parameter_info& p : parameter_table())
        if (p.default_value && !applies(p, given)) assign(values, p, *p.default_value);
    return values;
}

double value_of(const run_parameters& parameters, const parameter_info& info) {
    // Choices share the integer member with integers; real_member is null for both, so the kind
    // must be tested before dereferencing.
    if (info.kind != parameter_kind::real) return static_cast<double>(parameters.*info.integer_member);
    return parameters.*info.real_member;
}

void assign(run_parameters& parameters, const parameter_info& info, double value) {
    // The cast drops the fraction: 2.9 is stored as 2.
    if (info.kind != parameter_kind::real)
        parameters.*info.integer_member = static_cast<int>(value);
    else
        parameters.*info.real_member = value;
}

parameter_values values_of(const run_parameters& parameters) {
    parameter_values values{};
    for (const parameter_info& p : parameter_table()) values[index_of(p.id)] = value_of(parameters, p);
    return values;
}

run_parameters parameters_from(const parameter_values& values) {
    run_parameters parameters;
    for (const parameter_info& p : parameter_table()) assign(parameters, p, values[index_of(p.id)]);
    return parameters;
}

run_parameters parameters_with_defaults() {
    run_parameters parameters;
    for (const parameter_info& p : parameter_table())
        if (p.default_value) assign(parameters, p, *p.default_value);
    return parameters;
}

}  // namespace resmac
