#pragma once

#include <string>
#include <string_view>

namespace resmac {

// True when the text holds a byte below 0x20 or 0x7f (DEL): a newline, a
// carriage return, a tab, an escape sequence's start. Such a text, written
// into a one-line message or a command line, can end the line early or redraw
// the terminal.
bool has_control_character(std::string_view text);

// The text with each control character written the way a C string literal
// writes it ("\n", "\t", "\r", "\x1b", ...), every other byte as it is, so that
// a message showing the text stays on one line.
std::string escaped_control_characters(std::string_view text);

}  // namespace resmac
