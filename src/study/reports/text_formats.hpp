#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace resmac::study {

// A CSV field, quoted when it holds a comma, a quote or a line break.
std::string csv_field(std::string_view text);
// A number for CSV: exact, and empty when it is not a number.
std::string csv_number(double value);

// A JSON string literal with every special character escaped.
std::string json_string(std::string_view text);
// A JSON number; null for values that JSON cannot hold (NaN, infinities).
std::string json_number(double value);
std::string json_array(const std::vector<double>& values);

}  // namespace resmac::study
