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

#include "model/memory/footprint.hpp"
#include "model/run/simulation.hpp"
#include "study/running/memory_budget.hpp"
#include "study/running/progress_meter.hpp"
#include "study/running/run_queue.hpp"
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

    // Whether the first run waiting has waited `window` or longer.
    bool group_due(storing_clock::duration window) {
        std::lock_guard<std::mutex> lock(mutex_);
        return !queue_.empty() && storing_clock::now() >= queue_.front().finished + window;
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

class every_run : public run_source {
public:
    std::vector<const planned_run*> take(std::span<const planned_run* const> runs) override {
        return {runs.begin(), runs.end()};
    }
};

// The first chunk looks for the claims of owners that are gone; the others
// leave alone the claims this process has made since.
class claimed_runs : public run_source {
public:
    explicit claimed_runs(run_claims& claims) : claims_(claims) {}
    std::vector<const planned_run*> take(std::span<const planned_run* const> runs) override {
        if (!first_) return claims_.claim_more(runs);
        first_ = false;
        return claims_.claim(runs);
    }

private:
    run_claims& claims_;
    bool first_ = true;
};

// The runs to take on, in start order, cut into chunks (see largest_chunk).
class chunked_runs {
public:
    chunked_runs(const std::vector<const planned_run*>& order, unsigned threads)
        : order_(order), chunk_(std::min<std::size_t>(first_chunk_per_thread * threads, largest_chunk)) {}

    bool done() const { return taken_ == order_.size(); }

    std::span<const planned_run* const> next() {
        const std::size_t size = std::min(chunk_, order_.size() - taken_);
        const std::span<const planned_run* const> chunk(order_.data() + taken_, size);
        taken_ += size;
        chunk_ = std::min(2 * chunk_, largest_chunk);
        return chunk;
    }

private:
    const std::vector<const planned_run*>& order_;
    std::size_t chunk_;
    std::size_t taken_ = 0;
};

double cost_of(const std::vector<const planned_run*>& runs) {
    double cost = 0;
    for (const planned_run* run : runs) cost += expected_cost(run->parameters);
    return cost;
}

// Whether the work left should end within `window`, at the pace of the work
// done in `elapsed`.
bool ends_within(storing_clock::duration window, double cost_left, double cost_done,
                 storing_clock::duration elapsed) {
    return cost_done > 0 && cost_left / cost_done * std::chrono::duration<double>(elapsed).count() <
                                std::chrono::duration<double>(window).count();
}

// Workers run one step below the storing thread, so that a study of short
// runs on every core still stores as fast as its runs finish.
void yield_to_the_storing_thread() {
    const int current = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), current + 1);
}

}  // namespace

run_record execute_run(const planned_run& run, series_recording series) {
    run_record record;
    record.parameters = run.parameters;
    record.replication = run.replication;
    record.program_version = std::string(project_version());
    record.program_commit = std::string(build_commit());
    const auto start = std::chrono::steady_clock::now();
    try {
        record.results = simulate(run.parameters, nullptr, series);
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
    order.reserve(runs.size());
    for (const planned_run& run : runs) order.push_back(&run);
    return start_order(std::move(order));
}

std::vector<const planned_run*> start_order(std::vector<const planned_run*> order) {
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

runner_outcome execute_runs(const std::vector<planned_run>& all_runs, run_source& source, run_sink& sink,
                            const runner_options& options) {
    runner_outcome outcome;
    std::vector<const planned_run*> runs, too_large;
    runs.reserve(all_runs.size());
    for (const planned_run& run : all_runs)
        (estimated_footprint_bytes(run.parameters) > options.memory_budget ? too_large : runs).push_back(&run);
    const auto start = storing_clock::now();
    const std::vector<const planned_run*> order = start_order(runs);
    std::optional<progress_meter> meter;
    if (options.progress != nullptr && !runs.empty()) meter.emplace(*options.progress, runs.size(), cost_of(order));

    memory_budget budget(options.memory_budget);
    run_queue queue;
    std::atomic<bool> stop{false};
    finished_runs finished;
    auto work = [&] {
        yield_to_the_storing_thread();
        while (!stop) {
            const planned_run* run = queue.next();
            if (run == nullptr) return;
            const double estimate = estimated_footprint_bytes(run->parameters);
            budget.acquire(estimate);
            run_record record = execute_run(*run, options.series);
            budget.release(estimate);
            finished.push(std::move(record));
        }
    };
    const unsigned threads = std::clamp<unsigned>(options.threads, 1, static_cast<unsigned>(std::max<std::size_t>(runs.size(), 1)));
    std::vector<std::thread> workers;
    if (!runs.empty())
        for (unsigned t = 0; t < threads; ++t) workers.emplace_back(work);

    std::size_t received = 0;
    double received_cost = 0;
    auto store = [&](std::vector<run_record> group) {
        received += group.size();
        outcome.simulated += group.size();
        const stored_runs added = sink.keep(group);
        outcome.stored += added.runs;
        outcome.failed += added.failed;
        for (const run_record& record : group) {
            const double cost = expected_cost(record.parameters);
            received_cost += cost;
            if (meter) meter->advance(record.status == run_status::failed, cost);
        }
    };
    std::exception_ptr storing_failed;
    try {
        // Groups that fall due while the runs are taken on are stored between two chunks.
        std::vector<const planned_run*> taken;
        for (chunked_runs chunks(order, threads); !chunks.done();) {
            if (finished.group_due(group_window)) {
                store(finished.next_group(group_window, std::numeric_limits<std::size_t>::max()));
                continue;
            }
            const std::vector<const planned_run*> chunk = source.take(chunks.next());
            queue.add(chunk);
            taken.insert(taken.end(), chunk.begin(), chunk.end());
        }
        queue.close();
        const double taken_cost = cost_of(taken);
        const std::size_t to_receive = taken.size();
        if (!too_large.empty()) {
            for (const planned_run* run : source.take(too_large)) {
                outcome.not_started.push_back({*run, estimated_footprint_bytes(run->parameters)});
                taken.push_back(run);
            }
        }
        if (options.on_taken) options.on_taken(taken);
        if (meter) meter->set_totals(to_receive, taken_cost);
        while (received < to_receive) {
            // The group in hand and the one after it: what finishes while this one is stored.
            const bool closing = ends_within(2 * group_window, taken_cost - received_cost, received_cost,
                                             storing_clock::now() - start);
            store(finished.next_group(closing ? closing_group_window : group_window, to_receive - received));
        }
    } catch (...) {
        // The workers finish the run in hand and stop; those runs are lost.
        storing_failed = std::current_exception();
        stop = true;
        queue.close();
    }
    for (std::thread& worker : workers) worker.join();
    if (meter) meter->finish();
    if (storing_failed) std::rethrow_exception(storing_failed);
    outcome.seconds = std::chrono::duration<double>(storing_clock::now() - start).count();
    return outcome;
}

runner_outcome execute_runs(const std::vector<planned_run>& runs, run_sink& sink, const runner_options& options) {
    every_run source;
    return execute_runs(runs, source, sink, options);
}

runner_outcome execute_runs(const std::vector<planned_run>& runs, run_claims& claims, result_store& store,
                            const runner_options& options) {
    claimed_runs source(claims);
    store_sink sink(store);
    return execute_runs(runs, source, sink, options);
}

}  // namespace resmac::study
