#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include "study/cluster/share_records.hpp"

namespace resmac::study {

// The lines merge writes for share lines it refuses or skips. Records of
// another study come by the hundred when a directory holds another study's
// shares, each refused for the same reason: past a few, they are told in one
// line with their count and the first few places. Every other line is written
// as it comes.
class refusal_lines {
public:
    explicit refusal_lines(std::ostream& err) : err_(err) {}
    void add(const judged_line& judged);
    // Writes the lines gathered for one reason; call once every line is judged.
    void finish();

private:
    struct same_reason {
        std::string reason;               // without the place
        std::vector<std::string> places;  // FILE:LINE, the first few
        std::vector<std::string> lines;   // whole, while they are few
        std::size_t count = 0;
    };
    std::ostream& err_;
    std::vector<same_reason> gathered_;
};

// Up to this many records of another study are named each on its own line.
inline constexpr std::size_t refusals_named_alone = 3;

}  // namespace resmac::study
