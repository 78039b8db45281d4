#pragma once

#include "model/run/simulation.hpp"

#include <chrono>
#include <cstddef>
#include <functional>
#include <limits>
#include <ostream>
#include <span>
#include <vector>

#include "study/store/result_store.hpp"
#include "study/store/run_claims.hpp"
#include "study/plan/study_plan.hpp"

namespace resmac::study {

// Runs one simulation and wraps its outcome for the store: a run that stops on
// an inconsistency, or that throws, is recorded as failed with its message.
// With the series on, the run also records its time series.
run_record execute_run(const planned_run& run, series_recording series = series_recording::off);

// A rough figure for how long a run takes, proportional to its simulated
// work; used to start long runs first and to estimate the time left.
double expected_cost(const run_parameters& parameters);

// The order the workers take the runs in. Longer runs start first, so that a
// study does not end waiting on one long run; but the cheapest runs, which
// together hold at most `cheapest_share_first` of the expected work, start
// before them. The cheapest finish fastest: coming last, they would reach the
// storing thread all at once, when no simulation is left to run beside their
// storing; first, they are stored while the long runs go on.
inline constexpr double cheapest_share_first = 1.0 / 32;
std::vector<const planned_run*> start_order(std::vector<const planned_run*> runs);
std::vector<const planned_run*> start_order(const std::vector<planned_run>& runs);

// The cores this process may use (at least 1).
unsigned available_cores();

struct runner_options {
    unsigned threads = 1;
    std::ostream* progress = nullptr;  // where to draw the progress bar, if anywhere
    // The sum of the footprint estimates of the runs in flight stays within
    // this many bytes; a run whose estimate alone exceeds it is not started.
    double memory_budget = std::numeric_limits<double>::infinity();
    // Told, once, which of the runs this process has taken on (see run_source),
    // those it cannot start within the memory budget last.
    std::function<void(const std::vector<const planned_run*>& taken)> on_taken;
    // Whether each run records its time series.
    series_recording series = series_recording::off;
};

// Where a process gets the runs it may simulate. Taking a run on keeps other
// processes from simulating it (see run_claims).
class run_source {
public:
    virtual ~run_source() = default;
    // Takes on those of `runs` that this process may simulate; returns them in order.
    virtual std::vector<const planned_run*> take(std::span<const planned_run* const> runs) = 0;
};

// The runs are taken on in chunks, in start_order: the first of this many runs
// per thread, so that the workers start at once, each next one twice as large,
// up to `largest_chunk`, so that no chunk keeps the storing thread long from
// storing.
inline constexpr std::size_t first_chunk_per_thread = 4;
inline constexpr std::size_t largest_chunk = 4096;

// A run left pending because its footprint estimate exceeds the budget.
struct unstarted_run {
    planned_run run;
    double estimate = 0;  // bytes
};

// Where finished runs go: the study database, or a share file of a study
// split across machines.
class run_sink {
public:
    virtual ~run_sink() = default;
    // Keeps a group of finished runs, skipping those held already.
    virtual stored_runs keep(const std::vector<run_record>& group) = 0;
};

struct runner_outcome {
    std::size_t simulated = 0;
    std::size_t stored = 0;
    std::size_t failed = 0;
    std::vector<unstarted_run> not_started;
    double seconds = 0;
};

// How long the storing thread gathers finished runs before it commits them
// together: a run waits at most this long (plus the commit) to be stored.
// Once the work left is expected to take less than two windows, groups close
// after a tenth of one, so that little is left to store when the last run ends.
inline constexpr std::chrono::milliseconds group_window{50};
inline constexpr std::chrono::milliseconds closing_group_window{group_window / 10};

// Executes the runs that `source` lets this process take on, on `threads`
// worker threads, each run with its own generator. This thread takes them on
// chunk by chunk while the workers start on the first, and hands the finished
// runs to `sink` in groups: every run that finished within `group_window` of
// the first of them. Runs start in start_order.
runner_outcome execute_runs(const std::vector<planned_run>& runs, run_source& source, run_sink& sink,
                            const runner_options& options);
// The same for runs that are all this process's.
runner_outcome execute_runs(const std::vector<planned_run>& runs, run_sink& sink, const runner_options& options);
// The runs that `claims` lets this process claim, each group stored in
// `store` in one transaction.
runner_outcome execute_runs(const std::vector<planned_run>& runs, run_claims& claims, result_store& store,
                            const runner_options& options);

}  // namespace resmac::study
