/*
 * Picks the candidate name nearest to a mistyped one by filling a table of edit distances for each
 * candidate.
 */
#include "console/closest_name.hpp"

#include <algorithm>
#include <cctype>

namespace resmac {
namespace {

char folded(char c) { return c == '-' ? '_' : static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

// Edits from a to b, a swap of neighbours counting as one.
std::size_t edits(std::string_view a, std::string_view b) {
    // d[i][j] is the fewest edits from the first i characters of a to the first j of b. Row and
    // column 0 stand for an empty prefix, reached by deletions or insertions alone.
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t change = folded(a[i - 1]) == folded(b[j - 1]) ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + change});
            // A swap builds on the cell two back in both directions, so "ab" to "ba" costs 1
            // instead of 2.
            if (i > 1 && j > 1 && folded(a[i - 1]) == folded(b[j - 2]) && folded(a[i - 2]) == folded(b[j - 1]))
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    }
    return d[a.size()][b.size()];
}

}  // namespace

std::optional<std::string> closest_name(std::string_view given, const std::vector<std::string>& names) {
    std::optional<std::string> best;
    std::size_t fewest = 0;
    for (const std::string& name : names) {
        const std::size_t n = edits(given, name);
        // A name of 12 characters allows 4 edits; one of 8 or fewer allows 2.
        if (n > std::max<std::size_t>(2, name.size() / 3)) continue;
        // The strict comparison lets the earlier name win a tie.
        if (!best || n < fewest) {
            best = name;
            fewest = n;
        }
    }
    return best;
}

}  // namespace resmac
