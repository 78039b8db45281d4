#pragma once

#include <ostream>
#include <string_view>

namespace resmac {

// The simulator's usage text, twelve lines: the synopsis with the argument
// names of the parameter table, then one line per argument. Each line is flushed.
void print_usage(std::ostream& err, std::string_view program);

}  // namespace resmac
