/*
 * Prints rows as aligned text in two passes, the first measuring column widths in bytes, the
 * second padding.
 */
#include "study/reports/aligned_table.hpp"

#include <algorithm>

namespace resmac::study {

void write_aligned_table(std::ostream& out, const std::vector<table_row>& rows, bool last_left) {
    std::vector<std::size_t> widths;
    for (const table_row& row : rows) {
        // Rows may differ in length; the widths grow to the longest one.
        widths.resize(std::max(widths.size(), row.size()), 0);
        for (std::size_t c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], row[c].size());
    }
    for (const table_row& row : rows) {
        std::string line;
        for (std::size_t c = 0; c < row.size(); ++c) {
            if (c > 0) line += "  ";
            const std::string padding(widths[c] - row[c].size(), ' ');
            line += last_left && c + 1 == widths.size() ? row[c] + padding : padding + row[c];
        }
        // For a line of blanks only, npos + 1 wraps to 0 and the whole line is erased.
        line.erase(line.find_last_not_of(' ') + 1);
        out << line << '\n';
    }
}

}  // namespace resmac::study
