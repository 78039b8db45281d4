/*
 * Settles a terminal's width by trying the window size, then a variable's text, then a fixed
 * default.
 */
#include "console/terminal_width.hpp"

#include <sys/ioctl.h>

#include <charconv>
#include <cstdlib>
#include <cstring>

namespace resmac {
namespace {

constexpr int default_columns = 80;

std::optional<int> window_columns_of(int fd) {
    winsize size{};
    // The call fails when fd is not a terminal, and a terminal may report 0 columns; both count as
    // unknown.
    if (ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) return std::nullopt;
    return size.ws_col;
}

}  // namespace

int columns_from(std::optional<int> window_columns, const char* columns_variable) {
    if (window_columns && *window_columns > 0) return *window_columns;
    if (columns_variable != nullptr) {
        int columns = 0;
        const char* end = columns_variable + std::strlen(columns_variable);
        const auto [stop, error] = std::from_chars(columns_variable, end, columns);
        // The whole text must be a positive number: "120" is taken, while "120x", " 120" and an
        // empty text fall through to the default.
        if (error == std::errc() && stop == end && columns > 0) return columns;
    }
    return default_columns;
}

int terminal_columns(int fd) { return columns_from(window_columns_of(fd), std::getenv("COLUMNS")); }

}  // namespace resmac
