/*
 * Converts doubles to text for two purposes, exact round trips and six-digit reports, and rounds
 * away computation noise.
 */
#include "study/plan/number_text.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace resmac::study {

std::string exact_text(double value) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    if (error != std::errc()) return report_text(value);
    return std::string(buffer, end);
}

// For example, 1234567 becomes "1.23457e+06".
std::string report_text(double value) {
    std::ostringstream text;
    text << value;
    return text.str();
}

double rounded_to_15_digits(double value) {
    if (!std::isfinite(value)) return value;
    char buffer[64];
    // Printing and reading back follow the same C locale, so the decimal mark agrees in both
    // directions.
    std::snprintf(buffer, sizeof buffer, "%.15g", value);
    return std::strtod(buffer, nullptr);
}

}  // namespace resmac::study
