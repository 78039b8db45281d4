#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "study/cluster/share_file.hpp"
#include "study/plan/study_plan.hpp"

namespace resmac::study {

// What a line of a share file is to a study.
enum class line_verdict {
    record,         // a complete record of one of the study's runs
    unreadable,     // torn or damaged: skipped
    other_study,    // refused
    not_in_study,   // refused: its arguments are no run of the study
};

struct judged_line {
    std::filesystem::path file;
    const share_line* line = nullptr;
    line_verdict verdict = line_verdict::record;
    std::string reason;  // "FILE:LINE: ..." for every verdict but record
};

// Reads every share file of `directories` and judges each line against the
// plan, calling `visit` in file and line order.
void judge_share_lines(const std::vector<std::filesystem::path>& directories, const study_plan& plan,
                       const std::function<void(const judged_line&)>& visit);

// Whether two records of one run say the same: status, message, events, every
// figure and every distribution (NaN equal to NaN). Wall time and program
// version tell how a record was made, not what it says.
bool same_outcome(const run_record& a, const run_record& b);

}  // namespace resmac::study
