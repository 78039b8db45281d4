#pragma once

#include <string>
#include <string_view>

namespace resmac::study {

// A CSV field, quoted when it holds a comma, a quote or a line break; its
// bytes are kept as they are.
std::string csv_field(std::string_view text);
// A number for CSV: exact, and empty when it is not a number.
std::string csv_number(double value);

// A JSON string literal, written by nlohmann-json; each byte that is not
// valid UTF-8 becomes U+FFFD, so that the text always parses.
std::string json_string(std::string_view text);
// A JSON number at full precision; null for values that JSON cannot hold
// (NaN, infinities).
std::string json_number(double value);

}  // namespace resmac::study
