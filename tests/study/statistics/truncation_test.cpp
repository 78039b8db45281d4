#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "random/ran2.hpp"
#include "study/statistics/truncation.hpp"

namespace resmac::study {
namespace {

// A start that decays towards 10 with time constant `tau` observations, plus
// uniform noise of width `noise`.
std::vector<double> decaying_series(std::size_t n, double start, double tau, double noise, int seed) {
    random_stream random(seed);
    std::vector<double> series;
    for (std::size_t i = 0; i < n; ++i)
        series.push_back(10 + start * std::exp(-static_cast<double>(i) / tau) + noise * (random.uniform() - 0.5));
    return series;
}

// The truncations of 41 series of the same shape, in increasing order: one
// series' truncation is a random variable, its median what the rule finds.
std::vector<double> truncations(double start, double tau) {
    std::vector<double> found;
    for (int seed = -1; seed >= -41; --seed)
        found.push_back(static_cast<double>(mser5_truncation(decaying_series(1000, start, tau, 1, seed))));
    std::sort(found.begin(), found.end());
    return found;
}

TEST(mser5, finds_a_known_transient_within_one_batch_and_none_in_a_stationary_series) {
    // The transient ends between the decay falling to the noise's width (1)
    // and to a tenth of it: the median truncation is within one batch of that window.
    struct decay_case {
        double start, tau;
    };
    const double batch = mser_batch;
    for (const decay_case& c : {decay_case{50, 8}, decay_case{20, 20}, decay_case{100, 3}}) {
        const double at_noise = c.tau * std::log(c.start), at_tenth = c.tau * std::log(10 * c.start);
        const std::vector<double> found = truncations(c.start, c.tau);
        EXPECT_GE(found[20] + batch, at_noise) << "tau " << c.tau;
        EXPECT_LE(found[20], at_tenth + batch) << "tau " << c.tau;
        EXPECT_GE(found[2] + batch, at_noise) << "hardly ever too early: tau " << c.tau;
    }
    const std::vector<double> stationary = truncations(0, 1);
    EXPECT_LE(stationary[20], batch) << "nearly none";
    EXPECT_LE(stationary[36], 4 * batch);
}

TEST(mser5, edges_short_series_ties_and_not_a_number) {
    EXPECT_EQ(mser5_truncation(std::vector<double>{}), 0u);
    EXPECT_EQ(mser5_truncation(std::vector<double>(9, 1.0)), 0u) << "fewer than two batches";
    EXPECT_EQ(mser5_truncation(std::vector<double>(100, 3.0)), 0u) << "a flat series ties everywhere: the smallest wins";
    std::vector<double> step(100, 1.0);
    for (std::size_t i = 0; i < 10; ++i) step[i] = 50;
    step[3] = std::nan("");
    EXPECT_EQ(mser5_truncation(step), 10u) << "a NaN in the transient is read as its batch's mean";
}

TEST(batch_statistics, lag1_of_independent_and_of_trending_batches) {
    random_stream random(-3);
    std::vector<double> noise;
    for (int i = 0; i < 2000; ++i) noise.push_back(random.uniform());
    const auto independent = lag1_autocorrelation(batch_means(noise, 20));
    ASSERT_TRUE(independent);
    EXPECT_LT(std::abs(*independent), 0.45);
    std::vector<double> trend;
    for (int i = 0; i < 2000; ++i) trend.push_back(i + random.uniform());
    EXPECT_GT(*lag1_autocorrelation(batch_means(trend, 20)), 0.8);
    EXPECT_EQ(lag1_autocorrelation(std::vector<double>{1, 2}), std::nullopt);
    EXPECT_EQ(lag1_autocorrelation(std::vector<double>(5, 2.0)), std::nullopt) << "no variance";
    EXPECT_EQ(batch_means(std::vector<double>{1, 2, 3, 4, 5, 6, 7}, 3), (std::vector<double>{2.5, 4.5, 6.5}))
        << "the first observation left over is left out";
}

}  // namespace
}  // namespace resmac::study
