/*
 * Cluster rounds pass through one text file: a heading with the study's identity, then a line
 * "POINT REPLICATION" for each run. prepare_round() gets the current round from the state of the
 * database and writes it; read_round_file() turns the file back into a plan that holds just the
 * listed runs. The identity in the heading ties the file to one study, and each run is checked
 * against the plan again on reading.
 */
#include "study/cluster/round_file.hpp"

#include <fstream>
#include <optional>
#include <sstream>

#include "study/cluster/share_file.hpp"
#include "study/cluster/study_identity.hpp"
#include "study/running/replication_rounds.hpp"
#include "study/store/result_store.hpp"

namespace resmac::study {
namespace {

const std::string heading = "resmac-study round of study ";

}  // namespace

std::filesystem::path round_file_path(const std::filesystem::path& directory) { return directory / "round.txt"; }

void write_round_file(const std::filesystem::path& directory, const std::vector<planned_run>& runs,
                      const std::string& identity) {
    const std::filesystem::path path = round_file_path(directory);
    const std::filesystem::path partial = directory / "round.txt.partial";
    std::string text = heading + identity + "\n";
    for (const planned_run& run : runs) text += std::to_string(run.point) + ' ' + std::to_string(run.replication) + "\n";
    write_file_of_its_own(partial, text);
    // Shares never see half a round: the file appears whole.
    std::error_code error;
    // The partial file lies in the same directory, so the rename stays within one file system and
    // replaces an earlier round in one step.
    std::filesystem::rename(partial, path, error);
    if (error) throw share_file_error(path.string() + ": cannot write the round's runs: " + error.message());
}

study_plan read_round_file(const std::filesystem::path& directory, const study_plan& plan, const std::string& identity) {
    const std::filesystem::path path = round_file_path(directory);
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw share_file_error(path.string() + ": no round to run; a study with a precision target gets each round "
                               "from 'resmac-study jobs' or 'resmac-study slurm'");
    std::string line;
    if (!std::getline(in, line) || line.rfind(heading, 0) != 0)
        throw share_file_error(path.string() + ":1: not a round file of resmac-study");
    // Point numbers have a meaning only within their own plan, so another study's round is refused
    // before a run is read.
    if (line.substr(heading.size()) != identity)
        throw share_file_error(path.string() + ":1: the round of another study (" + line.substr(heading.size()) +
                               ", this one is " + identity + ")");
    // Points and definition come from the caller's plan; only the runs are replaced.
    study_plan round = plan;
    round.runs.clear();
    for (std::size_t number = 2; std::getline(in, line); ++number) {
        std::istringstream words(line);
        std::size_t point = 0;
        int replication = 0;
        std::string rest;
        // A line holds two numbers and nothing more. With 4 points, "4 0" is refused because
        // points count from 0, and "-1 0" because -1 read as unsigned wraps to a huge point. A
        // blank line fails as well.
        if (!(words >> point >> replication) || (words >> rest) || point >= plan.points.size() || replication < 0 ||
            replication >= plan.definition.max_replications())
            throw share_file_error(path.string() + ":" + std::to_string(number) + ": not a run of this study");
        round.runs.push_back(run_of(plan, point, replication));
    }
    return round;
}

bool prepare_round(const study_plan& plan, const study_location& location, const std::filesystem::path& directory,
                   std::ostream& note) {
    if (!plan.definition.precision) return true;
    std::optional<result_store> store;
    std::error_code ignored;
    // Without a database the store stays empty and current_round() gets a null pointer; a failed
    // exists() check counts as no database.
    if (std::filesystem::exists(location.database_path(), ignored))
        store.emplace(result_store::open_existing(location.database_path()));
    // current_round() works on a copy, so the plan whose identity goes into the file stays as the
    // caller gave it.
    study_plan as_it_stands = plan;
    const std::vector<planned_run> round = current_round(as_it_stands, store ? &*store : nullptr);
    if (round.empty()) {
        note << "no round to run: every point of " << location.database_path().string()
             << " has reached the target or max\n";
        return false;
    }
    std::error_code error;
    std::filesystem::create_directories(directory, error);
    if (error) throw share_file_error("--out " + directory.string() + ": cannot create it: " + error.message());
    write_round_file(directory, round, study_identity(plan));
    note << "round of " << round_size(round) << " in " << round_file_path(directory).string() << "\n";
    return true;
}

}  // namespace resmac::study
