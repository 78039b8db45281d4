// The classic hold model: n events pending; each step takes the earliest and
// schedules a successor a random interval later. Measures insert + take-head
// for every event list at several queue lengths.
#include <benchmark/benchmark.h>

#include <random>
#include <type_traits>
#include <vector>

#include "model/events/arrival_tournament_event_list.hpp"
#include "model/events/calendar_event_list.hpp"
#include "model/events/heap_event_list.hpp"
#include "model/events/short_array_event_list.hpp"
#include "model/events/sorted_event_list.hpp"

namespace {

using namespace resmac;

// Exponential intervals with mean n microseconds keep about one event per
// microsecond, as a run does whatever its population.
std::vector<double> intervals(std::size_t n) {
    std::mt19937_64 gen(42);
    std::exponential_distribution<double> gap(1e6 / static_cast<double>(n));
    std::vector<double> all(1 << 16);
    for (double& g : all) g = gap(gen);
    return all;
}

template <typename List>
List make_list(std::size_t n) {
    if constexpr (std::is_same_v<List, calendar_event_list>)
        return calendar_event_list(1e-6, 16 * n);
    else if constexpr (std::is_same_v<List, arrival_tournament_event_list>)
        return arrival_tournament_event_list(static_cast<int>(n));
    else
        return List{};
}

template <typename List>
void hold(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    const auto gaps = intervals(n);
    List list = make_list<List>(n);
    std::size_t next = 0;
    // One arrival per user, as in a run: each successor is its user's next.
    for (std::size_t i = 0; i < n; ++i)
        list.insert({event_type::PACKET_ARRIVAL, gaps[next++ & 0xffff], static_cast<int>(i) + 1});
    for (auto _ : state) {
        const event e = list.take_head();
        list.insert({event_type::PACKET_ARRIVAL, e.time + gaps[next++ & 0xffff], e.user_id});
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(hold<sorted_event_list>)->Arg(16)->Arg(1000)->Arg(10000);
BENCHMARK(hold<heap_event_list>)->Arg(16)->Arg(1000)->Arg(100000);
BENCHMARK(hold<calendar_event_list>)->Arg(16)->Arg(1000)->Arg(100000);
BENCHMARK(hold<short_array_event_list>)->Arg(16)->Arg(32)->Arg(64);
BENCHMARK(hold<arrival_tournament_event_list>)->Arg(16)->Arg(32)->Arg(64)->Arg(256);

}  // namespace

BENCHMARK_MAIN();
