/*
 * Shortens a status line by dropping whole pieces before it cuts any text.
 */
#include "console/fitted_line.hpp"

#include <algorithm>

namespace resmac {

std::string joined(const std::vector<line_piece>& pieces) {
    std::string line;
    for (const line_piece& piece : pieces) {
        if (!line.empty()) line += piece.separator;
        line += piece.text;
    }
    return line;
}

std::vector<line_piece> fit_pieces(std::vector<line_piece> pieces, std::size_t width) {
    // The line is joined again after each removal because a separator goes with the piece. The
    // last piece is kept whatever its rank.
    while (pieces.size() > 1 && joined(pieces).size() > width) {
        // Among equal ranks the leftmost piece goes first.
        const auto lowest = std::min_element(pieces.begin(), pieces.end(),
                                             [](const line_piece& a, const line_piece& b) { return a.rank < b.rank; });
        pieces.erase(lowest);
    }
    if (pieces.size() == 1 && pieces.front().text.size() > width) pieces.front().text.resize(width);
    return pieces;
}

}  // namespace resmac
