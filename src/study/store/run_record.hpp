#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "model/core/results.hpp"
#include "study/plan/study_plan.hpp"

namespace resmac::study {

enum class run_status { done, failed };

inline const char* status_text(run_status status) { return status == run_status::done ? "done" : "failed"; }
inline run_status status_from(const std::string& text) {
    return text == "done" ? run_status::done : run_status::failed;
}

// Everything the store keeps about one finished run.
struct run_record {
    run_parameters parameters;
    int replication = 0;
    run_status status = run_status::done;
    std::string message;          // the run's diagnostic lines, newline-separated
    std::string program_version;
    std::string program_commit = "unknown";  // the git commit of the build, as --version shows it
    double wall_seconds = 0;
    run_results results;          // a failed run has no figures (all NaN)

    run_identity identity() const { return {values_of(parameters), replication}; }
};

// The diagnostic lines a stored message holds, one per line.
inline std::vector<std::string> message_lines(const std::string& message) {
    std::vector<std::string> lines;
    std::istringstream in(message);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

}  // namespace resmac::study
