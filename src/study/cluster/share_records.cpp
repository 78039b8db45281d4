/*
 * Share files are checked against a plan line by line, and the caller's visitor decides what
 * becomes of each verdict. Nothing is stored or merged here, and a run that appears twice is
 * judged a record both times. same_outcome() can then tell whether two such records agree.
 */
#include "study/cluster/share_records.hpp"

#include <cmath>

#include "study/cluster/study_identity.hpp"

namespace resmac::study {
namespace {

// NaN is unequal to itself, so without the second test a record with an undefined figure would
// differ from its own copy. Otherwise the comparison is exact, with no tolerance.
bool same_number(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

bool same_numbers(const std::vector<double>& a, const std::vector<double>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!same_number(a[i], b[i])) return false;
    return true;
}

}  // namespace

void judge_share_lines(const std::vector<std::filesystem::path>& directories, const study_plan& plan,
                       const std::function<void(const judged_line&)>& visit) {
    // Every directory is listed before the first file is read, so one that cannot be read throws
    // before visit is called.
    std::vector<std::filesystem::path> files;
    for (const std::filesystem::path& directory : directories) {
        const std::vector<std::filesystem::path> found = share_files_in(directory);
        files.insert(files.end(), found.begin(), found.end());
    }
    const std::string identity = study_identity(plan);
    // Runs are looked up by identity in a set, so a line costs no walk through the whole plan.
    std::set<run_identity> runs;
    for (const planned_run& run : plan.runs) runs.insert(run.identity());

    for (const std::filesystem::path& file : files) {
        const std::vector<share_line> lines = read_share_file(file);
        for (const share_line& line : lines) {
            // The verdict starts as record and stays so unless one of the tests below objects.
            // Their order matters: a line without a record has no study to compare, and another
            // study's record should be named as such, not as an unknown run.
            judged_line judged{file, &line, line_verdict::record, ""};
            const std::string place = file.string() + ":" + std::to_string(line.number) + ": ";
            const auto& found = line.reading.found;
            if (!found) {
                judged.verdict = line_verdict::unreadable;
                judged.reason = place + line.reading.problem + "; skipped";
            } else if (found->study != identity) {
                judged.verdict = line_verdict::other_study;
                judged.reason = place + "a record of another study (" + found->study + ", this one is " + identity +
                                "); refused";
            } else if (runs.count(found->record.identity()) == 0) {
                judged.verdict = line_verdict::not_in_study;
                judged.reason = place + describe_run(found->record.parameters, found->record.replication) +
                                " is not a run of this study; refused";
            }
            // judged.line points into the lines of the current file, which are gone once the next
            // file is read; a visitor must copy what it wants to keep.
            visit(judged);
        }
    }
}

bool same_outcome(const run_record& a, const run_record& b) {
    const run_results& x = a.results;
    const run_results& y = b.results;
    if (a.status != b.status || a.message != b.message || x.events_executed != y.events_executed) return false;
    for (std::size_t f = 0; f < figure_count; ++f)
        if (!same_number(x.figures[f], y.figures[f])) return false;
    // same_numbers() compares lengths first, and the reattempts are compared by length here, so
    // the loop below can index both records with one j.
    if (!same_number(x.max_attempt_loss_prob, y.max_attempt_loss_prob) ||
        !same_numbers(x.uncollided_distribution, y.uncollided_distribution) ||
        !same_numbers(x.success_by_attempt, y.success_by_attempt) || !same_numbers(x.attempt_share, y.attempt_share) ||
        x.reattempts.size() != y.reattempts.size())
        return false;
    for (std::size_t j = 0; j < x.reattempts.size(); ++j)
        if (!same_number(x.reattempts[j].mean_offset, y.reattempts[j].mean_offset) ||
            !same_numbers(x.reattempts[j].offset_share, y.reattempts[j].offset_share))
            return false;
    return true;
}

}  // namespace resmac::study
