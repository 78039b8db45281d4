#pragma once

#include <nlohmann/json.hpp>

#include "model/tables/parameter_table.hpp"

namespace resmac::study {

// The parameters as a JSON object by name, in table order: integer ones as
// JSON integers, real ones as numbers (a valid run's are finite), a rule by
// its name, and a parameter the run's rules do not use as null.
nlohmann::ordered_json parameter_object(const parameter_values& values);

}  // namespace resmac::study
