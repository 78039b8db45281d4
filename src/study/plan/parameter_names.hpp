#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

#include "model/parameters.hpp"

namespace resmac::study {

inline constexpr std::size_t parameter_count = 11;

enum class parameter_kind { integer, real };

// One of the eleven run arguments, as studies, databases and plots name it.
struct parameter_info {
    std::string_view name;    // as in the simulator's usage text, e.g. "N-user"
    std::string_view column;  // database column, e.g. "num_users"
    std::string_view label;   // axis label, e.g. "number of users N"
    std::string_view unit;    // "" when the value has no unit
    parameter_kind kind;
};

// The eleven arguments in command-line order; the position in this table is the
// parameter's index everywhere in the study code.
const std::array<parameter_info, parameter_count>& parameter_table();

std::optional<std::size_t> find_parameter(std::string_view name);

inline constexpr std::size_t seed_index = 8;

// Every value as a double: the integer arguments are 32-bit, so they are exact.
using parameter_values = std::array<double, parameter_count>;

parameter_values values_of(const run_parameters& parameters);
// The integer entries must hold whole numbers within the 32-bit range.
run_parameters parameters_from(const parameter_values& values);

}  // namespace resmac::study
