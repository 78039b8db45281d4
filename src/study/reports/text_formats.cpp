/*
 * Turns text and numbers into single CSV fields or JSON tokens; each function returns a finished
 * string and keeps no state between calls.
 */
#include "study/reports/text_formats.hpp"

#include <cmath>

#include <nlohmann/json.hpp>

#include "study/plan/number_text.hpp"

namespace resmac::study {

std::string csv_field(std::string_view text) {
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
    std::string quoted = "\"";
    for (char c : text) {
        // A quote inside the field is doubled, so a"b is written as "a""b".
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

std::string csv_number(double value) { return std::isnan(value) ? std::string() : exact_text(value); }

std::string json_string(std::string_view text) {
    return nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string json_number(double value) { return std::isfinite(value) ? exact_text(value) : "null"; }

}  // namespace resmac::study
