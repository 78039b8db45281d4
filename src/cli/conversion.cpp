#include "cli/conversion.hpp"

#include <cctype>
#include <cstdlib>
#include <limits>

namespace resmac {

std::optional<std::int32_t> to_int32(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // Accumulate the magnitude, stopping once it is certainly out of range so
    // that any number of digits is handled without overflow.
    constexpr std::int64_t limit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
    std::int64_t magnitude = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        magnitude = magnitude * 10 + (text[i] - '0');
        if (magnitude > limit) return std::nullopt;
    }
    if (negative) return static_cast<std::int32_t>(-magnitude);
    if (magnitude == limit) return std::nullopt;
    return static_cast<std::int32_t>(magnitude);
}

double to_real(const char* text) { return std::strtod(text, nullptr); }

}  // namespace resmac
