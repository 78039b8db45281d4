/*
 * Keeps a thread waiting for SIGINT while the object lives and, when the signal comes, reports the
 * stored runs and ends the process. The constructor blocks the signal before starting the thread,
 * which inherits that mask; the destructor joins the thread before unblocking. The runs held are
 * counted once at the start and once at the interrupt, and the difference is reported as stored by
 * this run.
 */
#include "study/running/interruption_notice.hpp"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <iostream>
#include <memory>

#include "study/store/result_store.hpp"
#include "study/store/sqlite_handle.hpp"

namespace resmac::study {
namespace {

sigset_t interrupt_only() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    return set;
}

// Opens the database anew, so the watcher thread does not use the result_store object that the
// constructor was given.
std::size_t runs_at_points(const std::filesystem::path& database, const study_plan& plan) {
    result_store store = result_store::open_existing(database);
    return store.runs_held(plan, true);
}

}  // namespace

std::string interruption_line(std::size_t stored, std::size_t held, const std::filesystem::path& database,
                              const std::string& resume) {
    return "interrupted: this run stored " + std::to_string(stored) + (stored == 1 ? " run; " : " runs; ") +
           std::to_string(held) + (held == 1 ? " run" : " runs") + " of the study " + (held == 1 ? "is" : "are") +
           " in " + database.string() + "; '" + resume + "' resumes it";
}

interruption_notice::interruption_notice(result_store& store, const std::filesystem::path& database,
                                         study_plan plan, std::string resume)
    : database_(database), plan_(std::move(plan)), resume_(std::move(resume)) {
    // The same trimmed plan is used for both counts, which keeps them comparable.
    plan_.runs.clear();
    held_at_start_ = store.runs_held(plan_, true);
    const sigset_t set = interrupt_only();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    watcher_ = std::thread([this] { watch(); });
}

interruption_notice::~interruption_notice() {
    done_ = true;
    watcher_.join();
    // A Ctrl-C that came after the watcher stopped looking is taken as it would have been.
    const sigset_t set = interrupt_only();
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

void interruption_notice::watch() {
    const sigset_t set = interrupt_only();
    const timespec tenth_of_a_second{0, 100'000'000};
    while (!done_) {
        // The timeout lets the loop look at done_ about every 0.1 s, which bounds how long the
        // destructor waits in join.
        if (sigtimedwait(&set, nullptr, &tenth_of_a_second) == SIGINT) stop_the_process();
    }
}

void interruption_notice::stop_the_process() {
    // Held until the process ends: nothing is committed after the count.
    std::unique_ptr<sqlite_connection> writer;
    std::string line;
    try {
        writer = std::make_unique<sqlite_connection>(database_, sqlite_connection::mode::create_if_missing);
        writer->query_when_free("BEGIN IMMEDIATE");
        const std::size_t held = runs_at_points(database_, plan_);
        // The minimum keeps the unsigned subtraction from wrapping: 57 held now and 45 at the
        // start give 12, while 40 held now would give 0.
        line = interruption_line(held - std::min(held, held_at_start_), held, database_, resume_);
    } catch (const std::exception& error) {
        line = std::string("interrupted (") + error.what() + "); '" + resume_ + "' resumes the study";
    }
    // Past the ^C the terminal shows, or the progress line.
    std::cerr << (isatty(STDERR_FILENO) ? "\n" : "") << line << std::endl;
    // The default action must be restored and the signal unblocked before raise, so that the
    // process dies of SIGINT and its parent can see that. The exit with 130, which is 128 plus the
    // signal number, is only a fallback.
    signal(SIGINT, SIG_DFL);
    const sigset_t set = interrupt_only();
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    raise(SIGINT);
    _exit(130);
}

}  // namespace resmac::study
