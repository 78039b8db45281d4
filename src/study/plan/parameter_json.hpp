#pragma once

#include <nlohmann/json.hpp>

#include "model/tables/parameter_table.hpp"

namespace resmac::study {

// The eleven arguments as a JSON object by name, in table order: integer
// arguments as JSON integers, real ones as numbers (a valid run's are finite).
nlohmann::ordered_json parameter_object(const parameter_values& values);

}  // namespace resmac::study
