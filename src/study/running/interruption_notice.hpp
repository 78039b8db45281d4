#pragma once

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>

#include "study/plan/study_plan.hpp"
#include "study/store/result_store.hpp"

namespace resmac::study {

// Ctrl-C during `run`: the process still stops at once, but first says how
// many runs the database holds and how to go on. SIGINT is blocked in the
// thread that makes this object, and so in every thread started after it;
// a thread of its own waits for the signal. When it comes, that thread takes
// the database's write lock (waiting for a commit in progress, so that no
// group is stored after it counts), writes the line to standard error and
// ends the process by SIGINT. The signal goes back to its former handling when
// the object goes.
class interruption_notice {
public:
    // `plan` gives the study's points (any number of replications), of which
    // `store` is the open database; `resume` is the command that takes the
    // study up again.
    interruption_notice(result_store& store, const std::filesystem::path& database, study_plan plan,
                        std::string resume);
    ~interruption_notice();
    interruption_notice(const interruption_notice&) = delete;
    interruption_notice& operator=(const interruption_notice&) = delete;

private:
    void watch();
    [[noreturn]] void stop_the_process();

    std::filesystem::path database_;
    study_plan plan_;
    std::string resume_;
    std::size_t held_at_start_ = 0;
    std::atomic<bool> done_{false};
    std::thread watcher_;
};

// "interrupted: this run stored 12 runs; 57 runs of the study are in DB; 'CMD' resumes it"
std::string interruption_line(std::size_t stored, std::size_t held, const std::filesystem::path& database,
                              const std::string& resume);

}  // namespace resmac::study
