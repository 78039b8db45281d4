#pragma once

#include <optional>
#include <string>

namespace resmac {

// A span of time for a status line, rounded to the second: "45s", "12m05s",
// "3h07m", "2d04h".
std::string duration_text(double seconds);

// The time left, when an estimate of it means anything: finite, not negative
// and below a hundred days. Rates that are absurd early in a run give
// estimates far beyond that, which are better not shown at all.
std::optional<std::string> time_left_text(double seconds);

}  // namespace resmac
