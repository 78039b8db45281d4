#pragma once

#include <optional>

namespace resmac {

// Columns of the terminal on descriptor `fd` as the terminal reports them,
// else the COLUMNS variable, else 80.
int terminal_columns(int fd);

// The same choice from given values, for a window size already read.
int columns_from(std::optional<int> window_columns, const char* columns_variable);

}  // namespace resmac
