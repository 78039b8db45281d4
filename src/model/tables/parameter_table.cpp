#include "model/tables/parameter_table.hpp"

namespace resmac {

std::optional<std::size_t> find_parameter(std::string_view name) {
    for (const parameter_info& p : parameter_table())
        if (p.name == name) return index_of(p.id);
    return std::nullopt;
}

double value_of(const run_parameters& parameters, const parameter_info& info) {
    if (info.kind == parameter_kind::integer) return static_cast<double>(parameters.*info.integer_member);
    return parameters.*info.real_member;
}

void assign(run_parameters& parameters, const parameter_info& info, double value) {
    if (info.kind == parameter_kind::integer)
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
