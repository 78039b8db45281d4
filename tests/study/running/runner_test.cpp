/*
 * Drives execute_runs with a source and a sink that keep a record of what the runner asks of them.
 * Runs pass from the plan through start_order to the source in chunks, the taken ones to the
 * worker threads, and their records to the sink. The tests then compare these records by run
 * identity: what was offered, what was taken and what was kept. Neither helper has a lock, so they
 * rely on the runner not calling the same one from two threads at once.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <map>
#include <span>
#include <vector>

#include "study/plan/study_file.hpp"
#include "study/plan/study_plan.hpp"
#include "study/running/runner.hpp"
#include "test_support.hpp"

namespace resmac::study {
namespace {

// Takes on every run offered but the refused ones, chunk by chunk as the
// runner offers them; fails on the chunk numbered `failing_chunk`.
class picky_source : public run_source {
public:
    // Chunks are numbered from 0, so a value of 2 lets two through and fails the third. The
    // largest std::size_t stands for no failure.
    picky_source(std::function<bool(const planned_run&)> refuse, std::size_t failing_chunk)
        : refuse_(std::move(refuse)), failing_chunk_(failing_chunk) {}

    // The number of chunks recorded so far is the number of the current one. The throw comes
    // before anything is recorded, so a failed chunk leaves no trace in chunk_sizes, offered or
    // taken.
    std::vector<const planned_run*> take(std::span<const planned_run* const> runs) override {
        if (chunk_sizes.size() == failing_chunk_) throw store_error("DB: the claims cannot be written");
        chunk_sizes.push_back(runs.size());
        std::vector<const planned_run*> taken_now;
        for (const planned_run* run : runs) {
            offered.push_back(run->identity());
            if (refuse_(*run)) continue;
            taken_now.push_back(run);
            taken.push_back(run->identity());
        }
        return taken_now;
    }

    // By identity, so that runs compare equal wherever they are kept.
    std::vector<std::size_t> chunk_sizes;
    // Refused runs stand in offered only; taken keeps the order of offered.
    std::vector<run_identity> offered, taken;

private:
    std::function<bool(const planned_run&)> refuse_;
    std::size_t failing_chunk_;
};

// Counts records for each identity instead of collecting a set, so that a run simulated twice
// shows as 2.
class collecting_sink : public run_sink {
public:
    stored_runs keep(const std::vector<run_record>& group) override {
        for (const run_record& record : group) ++kept[record.identity()];
        return {group.size(), 0};
    }
    std::map<run_identity, int> kept;
};

// 200 runs of a few hundred microseconds each.
study_plan short_runs() {
    // Rates 10, 20, ... 200 are 20 points, and 10 replications of each make the 200 runs.
    return plan_study(parse_study(std::string(testing::quick_base) +
                                      "[sweep]\ntransient-time = [0.01]\nsimulation-time = [0.05]\narrival_rate = { from = 10, to = 200, step = 10 }\n"
                                      "[replications]\ncount = 10\n",
                                  "short"));
}

// Copies the identities out, so that runs can be compared by value rather than by address.
std::vector<run_identity> identities(const std::vector<const planned_run*>& runs) {
    std::vector<run_identity> found;
    for (const planned_run* run : runs) found.push_back(run->identity());
    return found;
}

TEST(runner, runs_are_taken_on_chunk_by_chunk_in_start_order_and_only_those_taken_are_simulated_once) {
    const study_plan plan = short_runs();
    // Of replications 0 to 9, this refuses 0, 3, 6 and 9, which leaves 6 * 20 = 120 of the 200
    // runs to simulate.
    picky_source source([](const planned_run& run) { return run.replication % 3 == 0; },
                        std::numeric_limits<std::size_t>::max());
    collecting_sink sink;
    std::vector<run_identity> told;
    runner_options options;
    options.threads = 3;
    // Each call overwrites told, so the comparison below holds only if the last call hands over
    // all the taken runs in order.
    options.on_taken = [&](const std::vector<const planned_run*>& taken) { told = identities(taken); };
    const runner_outcome outcome = execute_runs(plan.runs, source, sink, options);

    EXPECT_TRUE(source.offered == identities(start_order(plan.runs))) << "each run offered once, in start order";
    ASSERT_GT(source.chunk_sizes.size(), 2u);
    EXPECT_LE(source.chunk_sizes.front(), first_chunk_per_thread * options.threads) << "the workers start at once";
    EXPECT_TRUE(told == source.taken);
    EXPECT_EQ(outcome.simulated, source.taken.size());
    EXPECT_EQ(sink.kept.size(), source.taken.size());
    // For a missing run, operator[] would insert a count of 0 and enlarge the map, which is why
    // the size is compared first.
    for (const run_identity& run : source.taken) EXPECT_EQ(sink.kept[run], 1) << "each taken run once";
    for (const auto& [identity, times] : sink.kept) EXPECT_NE(identity.replication % 3, 0) << "a refused run";
}

TEST(runner, a_chunk_that_cannot_be_taken_on_stops_the_workers_and_is_reported) {
    const study_plan plan = short_runs();
    // Nothing is refused here; the third call to take throws. The exception must reach the caller
    // of execute_runs as a store_error.
    picky_source source([](const planned_run&) { return false; }, 2);
    collecting_sink sink;
    runner_options options;
    options.threads = 2;
    EXPECT_THROW(execute_runs(plan.runs, source, sink, options), store_error);
    ASSERT_EQ(source.chunk_sizes.size(), 2u);
    // The check goes one way only: a kept run must have been taken, but a taken run may be
    // missing, since the workers are stopped early.
    for (const auto& [identity, times] : sink.kept) {
        EXPECT_EQ(times, 1);
        EXPECT_NE(std::find(source.taken.begin(), source.taken.end(), identity), source.taken.end())
            << "only runs taken before the failure";
    }
}

}  // namespace
}  // namespace resmac::study
