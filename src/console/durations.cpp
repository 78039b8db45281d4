/*
 * Words a number of seconds as its two largest units, and withholds estimates that are out of
 * bounds.
 */
#include "console/durations.hpp"

#include <cmath>

namespace resmac {
namespace {

constexpr double longest_estimate_seconds = 100.0 * 24 * 3600;

std::string two_units(long high, const char* high_unit, long low, const char* low_unit) {
    return std::to_string(high) + high_unit + (low < 10 ? "0" : "") + std::to_string(low) + low_unit;
}

}  // namespace

std::string duration_text(double seconds) {
    // Rounding comes before the split, so 59.6 gives "1m00s" and not "60s". Negative and
    // non-finite input gives "0s".
    const long total = std::isfinite(seconds) && seconds > 0 ? std::lround(seconds) : 0;
    // 7625 s splits into h = 2, m = 7, s = 5 and prints as "2h07m"; the seconds are dropped, not
    // rounded.
    const long d = total / 86400, h = (total / 3600) % 24, m = (total / 60) % 60, s = total % 60;
    if (d > 0) return two_units(d, "d", h, "h");
    if (h > 0) return two_units(h, "h", m, "m");
    if (m > 0) return two_units(m, "m", s, "s");
    return std::to_string(s) + "s";
}

std::optional<std::string> time_left_text(double seconds) {
    if (!std::isfinite(seconds) || seconds < 0 || seconds >= longest_estimate_seconds) return std::nullopt;
    return duration_text(seconds);
}

}  // namespace resmac
