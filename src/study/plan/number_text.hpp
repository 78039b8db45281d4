#pragma once

#include <string>

namespace resmac::study {

// The shortest text that reads back as exactly `value` ("0.1", "200", "1e-07");
// "nan", "inf" and "-inf" for the values that are not finite.
std::string exact_text(double value);

// The value as the simulator's report prints it: default stream formatting,
// six significant digits.
std::string report_text(double value);

// The nearest double to `value` written with 15 significant digits, so that a
// computed 0.1 + 2 * 0.1 becomes the 0.3 a user would type.
double rounded_to_15_digits(double value);

}  // namespace resmac::study
