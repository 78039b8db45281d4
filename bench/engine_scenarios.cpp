// Whole runs of the simulator on named scenarios, with the sorted-list event
// list (the reference), the binary heap, the calendar queue, the short array
// and the list `resmac` chooses for the run, repetitions interleaved at random
// so that all see the same machine. Prints the median wall time of each, the
// ratios against the reference, and the events per second and nanoseconds per
// event of the chosen list; for `small`, also two floors: its random draws
// alone, and the run with an event list that costs nothing.
//
//   engine_scenarios                      every scenario
//   engine_scenarios --benchmark_filter=large
//   engine_scenarios --benchmark_repetitions=9
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "cli/command_line.hpp"
#include "model/events/arrival_tournament_event_list.hpp"
#include "model/events/calendar_event_list.hpp"
#include "model/run/driver.hpp"
#include "model/events/heap_event_list.hpp"
#include "model/events/short_array_event_list.hpp"
#include "model/run/simulation.hpp"
#include "model/events/sorted_event_list.hpp"

namespace {

using namespace resmac;

struct scenario {
    std::string name;
    std::string arguments;
    bool with_slow_lists;  // the sorted list and the short array are far too slow for large populations
};

// `rate-R`: one user at R packets per second, about a million events at every
// rate. Where the arrival tournament and the calendar queue meet: `choice-N`,
// `small` with N users (saturated, the same number of events);
// `choice-light-N`, the load of `scale-N` with N users; `choice-wide-N`, N
// users re-attempting over windows of up to 256 frames.
std::vector<scenario> scenarios() {
    std::vector<scenario> all{
        {"large", "16 4 10 10000 32 20 20 1 -3 1 11", true},
        {"small", "8 0 1 8 8 8 10 20000 -5 0.1 20.1", true},
    };
    for (int n : {1000, 10000, 100000, 1000000}) {
        std::ostringstream args;
        args << "16 4 10 " << n << " 32 20 20 " << 10000.0 / n << " -3 1 11";
        all.push_back({"scale-" + std::to_string(n), args.str(), n == 1000});
    }
    for (const char* rate : {"1e4", "1e6", "1e8"}) {
        // Events per simulated second: the arrivals plus about five per frame.
        const double seconds = 1e6 / (std::stod(rate) + 5000);
        std::ostringstream args;
        args << "8 3 5 1 4 6 10 " << rate << " -1 0.0001 " << 0.0001 + seconds;
        all.push_back({std::string("rate-") + rate, args.str(), true});
    }
    for (int n : {4, 8, 16, 24, 32, 48, 64, 128, 256}) {
        std::ostringstream args;
        args << "8 0 1 " << n << " 8 8 10 20000 -5 0.1 " << 0.1 + 20.0 * 8 / n;
        all.push_back({"choice-" + std::to_string(n), args.str(), n <= 64});
    }
    for (int n : {64, 128, 256, 512}) {
        std::ostringstream light, wide;
        light << "16 4 10 " << n << " 32 20 20 " << 10000.0 / n << " -3 1 11";
        all.push_back({"choice-light-" + std::to_string(n), light.str(), false});
        wide << "16 4 10 " << n << " 8 4 20 2000 -3 1 3";
        all.push_back({"choice-wide-" + std::to_string(n), wide.str(), false});
    }
    return all;
}

run_parameters parse(const std::string& arguments) {
    std::vector<std::string> words;
    std::istringstream in(arguments);
    for (std::string w; in >> w;) words.push_back(w);
    std::vector<const char*> argv{"resmac"};
    for (const auto& w : words) argv.push_back(w.c_str());
    std::ostringstream out, err;
    const auto p = parse_arguments(static_cast<int>(argv.size()), argv.data(), out, err);
    if (!p) {
        std::fprintf(stderr, "invalid scenario '%s': %s", arguments.c_str(), err.str().c_str());
        std::exit(2);
    }
    return *p;
}

template <typename List>
List make_list(const run_parameters& p) {
    if constexpr (std::is_same_v<List, calendar_event_list>)
        return calendar_event_list::for_run(p);
    else if constexpr (std::is_same_v<List, arrival_tournament_event_list>)
        return arrival_tournament_event_list(p.num_users);
    else
        return List{};
}

template <typename List>
void run_scenario(benchmark::State& state, run_parameters p) {
    double events = 0;
    for (auto _ : state) {
        List list = make_list<List>(p);
        const run_results r = simulate_with(p, list);
        events += r.events_executed;
        benchmark::DoNotOptimize(r.figures);
    }
    state.counters["events_per_s"] = benchmark::Counter(events, benchmark::Counter::kIsRate);
}

// The list the run chooses, as `resmac` runs it.
void run_chosen(benchmark::State& state, run_parameters p) {
    double events = 0;
    for (auto _ : state) {
        const run_results r = simulate(p);
        events += r.events_executed;
        benchmark::DoNotOptimize(r.figures);
    }
    state.counters["events_per_s"] = benchmark::Counter(events, benchmark::Counter::kIsRate);
}

// The floor of the `small` scenario: the random draws its run makes, alone.
// The counts are those of its command line (seed -5, 20000 arrivals per
// second per user), which fixes them: 3 216 645 exponential intervals and
// 287 134 further uniform draws for requests and grants.
void small_scenario_draws(benchmark::State& state) {
    constexpr long exponentials = 3216645, uniforms = 287134;
    for (auto _ : state) {
        random_stream random(-5);
        double sum = 0;
        for (long i = 0; i < exponentials; ++i) sum += random.exponential(20000);
        for (long i = 0; i < uniforms; ++i) sum += random.uniform();
        benchmark::DoNotOptimize(sum);
    }
}

// What a run would cost if its event list cost nothing. A first run records
// the events in the order they were executed; the replay list hands them out
// in that order and ignores every insertion. The model is deterministic, so
// the replayed run is the same run, and its time is everything but the event
// list (plus reading the recorded events, a sequential stream).
class recording_list final : public event_list {
public:
    void insert(const event& e) override { list_.insert(e); }
    bool empty() const override { return list_.empty(); }
    const event& head() override { return list_.head(); }
    event take_head() override {
        executed.push_back(list_.take_head());
        return executed.back();
    }
    std::vector<event> executed;

private:
    sorted_event_list list_;
};

class replay_list final : public event_list {
public:
    explicit replay_list(const std::vector<event>& order) : order_(order) {}
    void insert(const event&) override {}
    bool empty() const override { return next_ == order_.size(); }
    const event& head() override { return order_[next_]; }
    event take_head() override { return order_[next_++]; }

private:
    const std::vector<event>& order_;
    std::size_t next_ = 0;
};

void run_with_free_event_list(benchmark::State& state, run_parameters p) {
    recording_list recorder;
    const run_results recorded = simulate_with(p, recorder);
    for (auto _ : state) {
        replay_list replay(recorder.executed);
        const run_results r = simulate_with(p, replay);
        // Compared as bytes: a figure may be nan, which equals nothing.
        if (std::memcmp(r.figures.data(), recorded.figures.data(), sizeof r.figures) != 0)
            state.SkipWithError("the replayed run differs from the recorded one");
        benchmark::DoNotOptimize(r.figures);
    }
}

// Keeps the medians while the console reporter prints as usual.
class ratio_reporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.aggregate_name != "median") continue;
            const std::string name = run.run_name.function_name;
            medians_[name] = {run.GetAdjustedRealTime(), run.counters.count("events_per_s")
                                                             ? double(run.counters.at("events_per_s"))
                                                             : 0.0};
        }
    }

    void print_table(const std::vector<scenario>& all) const {
        print_ratios(all);
        const double list = time_of("small/list"), draws = time_of("small/draws");
        const double free_list = time_of("small/free-list");
        if (list > 0 && draws > 0)
            std::printf("\nsmall: its random draws alone take %.1f ms (list / draws = %.2f)\n", draws, list / draws);
        print_population_ratios();
        if (list > 0 && free_list > 0)
            std::printf("small: the same run with an event list that costs nothing takes %.1f ms: no event list\n"
                        "can make it more than list / that = %.2f times faster than the sorted list\n",
                        free_list, list / free_list);
    }

private:
    // Medians in ms; ratios are the reference list's median over each list's.
    void print_ratios(const std::vector<scenario>& all) const {
        const char* lists[] = {"list", "heap", "calendar", "array", "tournament", "chosen"};
        std::printf("\n%-14s", "scenario");
        for (const char* l : lists) std::printf(" %10s", (std::string(l) + " ms").c_str());
        std::printf(" %13s %13s %13s %13s\n", "list/calendar", "list/array", "chosen ev/s", "chosen ns/ev");
        for (const scenario& s : all) {
            if (time_of(s.name + "/chosen") == 0) continue;
            std::printf("%-14s", s.name.c_str());
            for (const char* l : lists) std::printf(" %10s", shown(time_of(s.name + "/" + l), "%.1f").c_str());
            const double list = time_of(s.name + "/list");
            const double rate = medians_.at(s.name + "/chosen").rate;
            std::printf(" %13s %13s %13.3g %13.1f\n", shown(list / time_of(s.name + "/calendar"), "%.2f").c_str(),
                        shown(list / time_of(s.name + "/array"), "%.2f").c_str(), rate, 1e9 / rate);
        }
    }

    // The same total load spread over more users: what an event costs, and
    // what a whole run costs, as the population grows.
    void print_population_ratios() const {
        const auto rate = [this](const std::string& name) {
            const auto found = medians_.find(name);
            return found == medians_.end() ? 0.0 : found->second.rate;
        };
        const double few = rate("scale-1000/chosen"), many = rate("scale-100000/chosen");
        if (few > 0 && many > 0)
            std::printf("\nscale: events per second at 1 000 users / at 100 000 users = %.2f\n", few / many);
        const double run_e5 = time_of("scale-100000/chosen"), run_e6 = time_of("scale-1000000/chosen");
        if (run_e5 > 0 && run_e6 > 0)
            std::printf("scale: a run of 1 000 000 users / one of 100 000 users = %.2f\n", run_e6 / run_e5);
    }

    struct median {
        double time, rate;
    };
    std::map<std::string, median> medians_;

    double time_of(const std::string& name) const {
        const auto found = medians_.find(name);
        return found == medians_.end() ? 0.0 : found->second.time;
    }
    static std::string shown(double value, const char* format) {
        if (!(value > 0) || std::isinf(value)) return "-";
        char text[32];
        std::snprintf(text, sizeof text, format, value);
        return text;
    }
};

}  // namespace

int main(int argc, char** argv) {
    const auto all = scenarios();
    auto configure = [](benchmark::internal::Benchmark* b) {
        b->Unit(benchmark::kMillisecond)->Iterations(1)->ReportAggregatesOnly(true);
    };
    for (const scenario& s : all) {
        const run_parameters p = parse(s.arguments);
        configure(benchmark::RegisterBenchmark((s.name + "/chosen").c_str(), run_chosen, p));
        configure(benchmark::RegisterBenchmark((s.name + "/calendar").c_str(), run_scenario<calendar_event_list>, p));
        configure(benchmark::RegisterBenchmark((s.name + "/heap").c_str(), run_scenario<heap_event_list>, p));
        configure(benchmark::RegisterBenchmark((s.name + "/tournament").c_str(),
                                               run_scenario<arrival_tournament_event_list>, p));
        if (s.with_slow_lists) {
            configure(benchmark::RegisterBenchmark((s.name + "/list").c_str(), run_scenario<sorted_event_list>, p));
            configure(benchmark::RegisterBenchmark((s.name + "/array").c_str(), run_scenario<short_array_event_list>, p));
        }
    }
    const auto small = std::find_if(all.begin(), all.end(), [](const scenario& s) { return s.name == "small"; });
    configure(benchmark::RegisterBenchmark("small/free-list", run_with_free_event_list, parse(small->arguments)));
    configure(benchmark::RegisterBenchmark("small/draws", small_scenario_draws));
    // Interleave five repetitions of every benchmark; flags given later win.
    std::vector<char*> args{argv[0], const_cast<char*>("--benchmark_enable_random_interleaving=true"),
                            const_cast<char*>("--benchmark_repetitions=5")};
    args.insert(args.end(), argv + 1, argv + argc);
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    ratio_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_table(all);
    benchmark::Shutdown();
}
