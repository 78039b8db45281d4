#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "study/store/result_store.hpp"

namespace resmac::study {

// One finished run as one line of JSON: the study's identity, the program
// version, the eleven arguments, the replication, status and message, every
// figure and distribution, wall time and events, and the time series when
// the run recorded one. Doubles are written as text
// that reads back as the same double; NaN is null, infinities are the strings
// "inf" and "-inf". The last member is a checksum of the text before it, so a
// torn or damaged line is recognised. No newline is appended.
std::string record_line(const run_record& record, std::string_view study);

struct study_record {
    std::string study;  // the identity of the study the run belongs to
    run_record record;
};

// The record of a line, or why there is none ("damaged record: ..."): a line
// whose checksum does not match, that is no record, or whose arguments are
// not all finite numbers.
struct line_reading {
    std::optional<study_record> found;
    std::string problem;
};

line_reading read_record_line(std::string_view line);

}  // namespace resmac::study
