#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace resmac::study {

using table_row = std::vector<std::string>;

// Rows of cells, two blanks apart, each column right-aligned to its widest
// cell; with `last_left`, the last column is left-aligned text. No line ends in a blank.
void write_aligned_table(std::ostream& out, const std::vector<table_row>& rows, bool last_left = false);

}  // namespace resmac::study
