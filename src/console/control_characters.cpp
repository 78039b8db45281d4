/*
 * Finds control characters in a text and spells them out as visible escapes.
 */
#include "console/control_characters.hpp"

#include <algorithm>
#include <cstdio>

namespace resmac {
namespace {

bool is_control(char c) {
    // Where char is signed, bytes from 0x80 up are negative and would pass as below 0x20 without
    // this cast, breaking UTF-8 text.
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7f;
}

std::string escape_of(char c) {
    switch (c) {
        case '\n': return "\\n";
        case '\t': return "\\t";
        case '\r': return "\\r";
        default: {
            // Holds the backslash, the x, two digits and the terminating null.
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02x", static_cast<unsigned char>(c));
            return hex;
        }
    }
}

}  // namespace

bool has_control_character(std::string_view text) { return std::any_of(text.begin(), text.end(), is_control); }

std::string escaped_control_characters(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        if (is_control(c))
            escaped += escape_of(c);
        else
            escaped += c;
    }
    return escaped;
}

}  // namespace resmac
