// The exponential's logarithm alone: -log(u) / rate over a block of 256
// uniform draws, as the random stream computes it, with the project's
// correctly rounded logarithm one at a time, four at a time (with AVX2, as
// on this processor where it has it) and two at a time (the form for
// processors without it), and with the C library's log (whichever variant it
// picks on this processor).
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "random/float_log.hpp"
#include "random/ran2.hpp"

namespace {

constexpr int block = 256;
constexpr double rate = 20000;

std::vector<float> draws() {
    resmac::random_stream random(-5);
    std::vector<float> u(block);
    for (float& x : u) x = random.uniform();
    return u;
}

// Times `fill(u, out)`, which writes -log(u[i]) / rate into out for the whole block.
template <typename Fill>
void time_block(benchmark::State& state, Fill fill) {
    const auto u = draws();
    std::vector<double> out(block);
    for (auto _ : state) {
        fill(u, out);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * block);
}

void c_library(benchmark::State& state) {
    time_block(state, [](const std::vector<float>& u, std::vector<double>& out) {
        for (int i = 0; i < block; ++i) out[i] = -std::log(static_cast<double>(u[i])) / rate;
    });
}

void one_at_a_time(benchmark::State& state) {
    time_block(state, [](const std::vector<float>& u, std::vector<double>& out) {
        for (int i = 0; i < block; ++i) out[i] = -resmac::log_of_float(u[i]) / rate;
    });
}

void four_at_a_time(benchmark::State& state) {
    time_block(state, [](const std::vector<float>& u, std::vector<double>& out) {
        resmac::minus_logs_over_rate(u.data(), out.data(), block, rate);
    });
}

// The form for processors without AVX2, on this one.
void two_at_a_time_without_avx2(benchmark::State& state) {
    time_block(state, [](const std::vector<float>& u, std::vector<double>& out) {
        resmac::float_log_detail::minus_logs_on_any_processor(u.data(), out.data(), block, rate);
    });
}

BENCHMARK(c_library)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(one_at_a_time)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(four_at_a_time)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(two_at_a_time_without_avx2)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
