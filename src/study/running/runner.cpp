#include "study/running/runner.hpp"

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <iterator>
#include <limits>
#include <mutex>
#include <new>
#include <optional>
#include <thread>

#include "model/footprint.hpp"
#include "model/simulation.hpp"
#include "study/running/memory_budget.hpp"
#include "study/running/progress_meter.hpp"
#include "version/version_line.hpp"
#include "text/run_messages.hpp"

namespace resmac::study {
namespace {

std::string joined_lines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += (text.empty() ? "" : "\n") + line;
    return text;
}

void mark_failed(run_record& record, std::string message) {
    record.status = run_status::failed;
    record.message = std::move(message);
    record.results.figures.fill(std::numeric_limits<double>::quiet_NaN());
    record.results.max_attempt_loss_prob = std::numeric_limits<double>::quiet_NaN();
}

using storing_clock = std::chrono::steady_clock;

// Finished runs on their way from the workers to the storing thread.
class finished_runs {
public:
    void push(run_record record) {
        bool wake = false;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            queue_.push_back({std::move(record), storing_clock::now()});
            // The storing thread waits for the first run of a group and for
            // the last run of all; waking it for the others only costs it time.
            wake = queue_.size() == 1 || queue_.size() >= last_;
        }
        if (wake) ready_.notify_one();
    }

    // Waits for a finished run, then for the others that finish within
    // `window` of it, and hands them over together; no waiting once `last`
    // runs are in hand, since no more will come.
    std::vector<run_record> next_group(storing_clock::duration window, std::size_t last) {
        std::unique_lock<std::mutex> lock(mutex_);
        last_ = last;
        ready_.wait(lock, [this] { return !queue_.empty(); });
        ready_.wait_until(lock, queue_.front().finished + window, [&] { return queue_.size() >= last; });
        std::vector<run_record> group;
        group.reserve(queue_.size());
        for (entry& e : queue_) group.push_back(std::move(e.record));
        queue_.clear();
        return group;
    }

private:
    struct entry {
        run_record record;
        storing_clock::time_point finished;
    };
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<entry> queue_;
    std::size_t last_ = std::numeric_limits<std::size_t>::max();  // how many runs are still to come
};

class store_sink : public run_sink {
public:
    explicit store_sink(result_store& store) : store_(store) {}
    stored_runs keep(const std::vector<run_record>& group) override { return store_.insert(group); }

private:
    result_store& store_;
};

// Workers run one step below the storing thread, so that a study of short
// runs on every core still stores as fast as its runs finish.
void yield_to_the_storing_thread() {
    const int current = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), current + 1);
}

}  // namespace

run_record execute_run(const planned_run& run) {
    run_record record;
    record.parameters = run.parameters;
    record.replication = run.replication;
    record.program_version = std::string(project_version());
    record.program_commit = std::string(build_commit());
    const auto start = std::chrono::steady_clock::now();
    try {
        record.results = simulate(run.parameters);
        record.message = joined_lines(record.results.diagnostics);
        if (record.results.stopped_early) mark_failed(record, record.message);
    } catch (const std::bad_alloc&) {
        record.results.parameters = run.parameters;
        mark_failed(record, std::string(out_of_memory_line));
    } catch (const std::exception& error) {
        record.results.parameters = run.parameters;
        mark_failed(record, std::string("the run was abandoned: ") + error.what());
    }
    record.wall_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return record;
}

std::vector<const planned_run*> start_order(const std::vector<planned_run>& runs) {
    std::vector<const planned_run*> order;
    for (const planned_run& run : runs) order.push_back(&run);
    std::stable_sort(order.begin(), order.end(), [](const planned_run* a, const planned_run* b) {
        return expected_cost(a->parameters) > expected_cost(b->parameters);
    });
    double total = 0;
    for (const planned_run* run : order) total += expected_cost(run->parameters);
    auto cost = [](auto at) { return expected_cost((*at)->parameters); };
    auto cheapest = order.end();
    for (double work = 0; cheapest != order.begin();) {
        work += cost(std::prev(cheapest));
        if (work > total * cheapest_share_first) break;
        --cheapest;
    }
    // Runs of the same cost stay in one place.
    while (cheapest != order.begin() && cheapest != order.end() && cost(cheapest) == cost(std::prev(cheapest)))
        ++cheapest;
    std::rotate(order.begin(), cheapest, order.end());
    return order;
}

double expected_cost(const run_parameters& p) {
    // Per simulated second the work grows with the users and, less than
    // proportionally, with the traffic each offers.
    const double simulated = std::max(p.simulation_time, 0.0);
    const double load = std::min(std::max(p.arrival_rate, 0.0), 1000.0);
    return simulated * std::max(p.num_users, 1) * (1.0 + load / 250.0);
}

unsigned available_cores() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) return static_cast<unsigned>(std::max(CPU_COUNT(&set), 1));
    return std::max(std::thread::hardware_concurrency(), 1u);
}

runner_outcome execute_runs(const std::vector<planned_run>& all_runs, run_sink& sink,
                            const runner_options& options) {
    runner_outcome outcome;
    std::vector<planned_run> runs;
    for (const planned_run& run : all_runs) {
        const double estimate = estimated_footprint_bytes(run.parameters);
        if (estimate > options.memory_budget)
            outcome.not_started.push_back({run, estimate});
        else
            runs.push_back(run);
    }
    if (runs.empty()) return outcome;
    const auto start = std::chrono::steady_clock::now();
    const std::vector<const planned_run*> order = start_order(runs);
    double total_cost = 0;
    for (const planned_run* run : order) total_cost += expected_cost(run->parameters);
    std::optional<progress_meter> meter;
    if (options.progress != nullptr) meter.emplace(*options.progress, runs.size(), total_cost);

    memory_budget budget(options.memory_budget);
    std::atomic<std::size_t> next{0};
    std::atomic<bool> stop{false};
    finished_runs finished;
    auto work = [&] {
        yield_to_the_storing_thread();
        while (!stop) {
            const std::size_t i = next++;
            if (i >= order.size()) return;
            const double estimate = estimated_footprint_bytes(order[i]->parameters);
            budget.acquire(estimate);
            run_record record = execute_run(*order[i]);
            budget.release(estimate);
            finished.push(std::move(record));
        }
    };
    const unsigned threads = std::clamp<unsigned>(options.threads, 1, static_cast<unsigned>(runs.size()));
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < threads; ++t) workers.emplace_back(work);

    std::exception_ptr storing_failed;
    try {
        for (std::size_t received = 0; received < runs.size();) {
            const std::vector<run_record> group = finished.next_group(group_window, runs.size() - received);
            received += group.size();
            outcome.simulated += group.size();
            const stored_runs added = sink.keep(group);
            outcome.stored += added.runs;
            outcome.failed += added.failed;
            if (meter)
                for (const run_record& record : group)
                    meter->advance(record.status == run_status::failed, expected_cost(record.parameters));
        }
    } catch (...) {
        // The workers finish the run in hand and stop; those runs are lost.
        storing_failed = std::current_exception();
        stop = true;
    }
    for (std::thread& worker : workers) worker.join();
    if (meter) meter->finish();
    if (storing_failed) std::rethrow_exception(storing_failed);
    outcome.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return outcome;
}

runner_outcome execute_runs(const std::vector<planned_run>& runs, result_store& store,
                            const runner_options& options) {
    store_sink sink(store);
    return execute_runs(runs, sink, options);
}

}  // namespace resmac::study
