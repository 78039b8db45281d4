#pragma once

// The model's predicted figures as resmac-calc prints them: one per line
// under the report's labels, or one JSON object.

#include <string>

#include "analytic/model_prediction.hpp"

namespace resmac {

// "saturated" or "below saturation".
std::string regime_name(load_regime regime);

std::string model_lines(const model_prediction& prediction, int precision);
std::string model_json(const model_prediction& prediction);

}  // namespace resmac
