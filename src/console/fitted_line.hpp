#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace resmac {

// One part of a status line. When the line is too long for the terminal, the
// parts of lowest rank go first; the parts keep their order.
struct line_piece {
    std::string text;
    int rank = 0;
    std::string_view separator = ", ";  // written before the piece unless it comes first
};

// The pieces that fit in `width` columns together, dropping the lowest ranks
// first. A single piece too long for the width is cut to it, so the line
// never wraps. The texts are plain ASCII: one character, one column.
std::vector<line_piece> fit_pieces(std::vector<line_piece> pieces, std::size_t width);

std::string joined(const std::vector<line_piece>& pieces);

inline std::string fit_to_width(std::vector<line_piece> pieces, std::size_t width) {
    return joined(fit_pieces(std::move(pieces), width));
}

}  // namespace resmac
