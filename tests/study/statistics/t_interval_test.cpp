/*
 * Checks the mean, the half-width of the 95 % interval and the sample count that t_interval
 * returns, against values worked out by hand. Samples that are not a number are dropped before
 * anything is computed, and n counts the rest. Where no interval exists, the half-width is NaN
 * rather than zero.
 */
#include "study/statistics/t_interval.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace resmac::study {
namespace {

const double nan = std::numeric_limits<double>::quiet_NaN();

TEST(t_interval, matches_the_textbook_value_for_one_to_five) {
    const interval i = t_interval({1, 2, 3, 4, 5});
    EXPECT_DOUBLE_EQ(i.mean, 3);
    // t(0.975, 4) = 2.776445..., s = sqrt(2.5), so 2.776445 * 1.581139 / sqrt(5).
    EXPECT_NEAR(i.half_width, 1.9632, 5e-5);
    EXPECT_EQ(i.n, 5u);
}

TEST(t_interval, takes_the_quantile_for_the_degrees_of_freedom_of_the_sample) {
    // Two samples one apart: s = sqrt(0.5), half-width t(0.975, 1) * s / sqrt(2) = 12.7062 / 2.
    EXPECT_NEAR(t_interval({1, 2}).half_width, 6.35310, 5e-5);
    // Thirty samples 0..29: s = sqrt(77.5), t(0.975, 29) = 2.045230.
    std::vector<double> thirty;
    // For 0..29 the sample variance is n(n + 1) / 12 = 30 * 31 / 12 = 77.5.
    for (int i = 0; i < 30; ++i) thirty.push_back(i);
    EXPECT_NEAR(t_interval(thirty).half_width, 2.045230 * std::sqrt(77.5) / std::sqrt(30.0), 1e-5);
}

TEST(t_interval, leaves_out_what_is_not_a_number_and_counts_the_rest) {
    // Only 1 and 3 remain: mean 2, s = sqrt(2), one degree of freedom. Counting the NaNs would
    // pick the quantile for three.
    const interval i = t_interval({1, nan, 3, nan});
    EXPECT_EQ(i.n, 2u);
    EXPECT_DOUBLE_EQ(i.mean, 2);
    EXPECT_NEAR(i.half_width, 12.7062 * std::sqrt(2.0) / std::sqrt(2.0), 1e-4);
}

TEST(t_interval, has_no_interval_below_two_samples) {
    // One sample has a mean but zero degrees of freedom. NaN never equals itself, hence
    // std::isnan.
    const interval one = t_interval({4.5, nan});
    EXPECT_EQ(one.n, 1u);
    EXPECT_DOUBLE_EQ(one.mean, 4.5);
    EXPECT_TRUE(std::isnan(one.half_width));
    const interval none = t_interval({nan, nan});
    EXPECT_EQ(none.n, 0u);
    EXPECT_TRUE(std::isnan(none.mean));
    EXPECT_TRUE(std::isnan(none.half_width));
}

TEST(t_interval, an_infinite_sample_gives_an_infinite_mean_and_no_interval) {
    // Infinity is a number and is kept. Its deviation from the infinite mean is inf - inf, which
    // is NaN.
    const interval i = t_interval({1, std::numeric_limits<double>::infinity(), 3});
    EXPECT_EQ(i.n, 3u);
    EXPECT_TRUE(std::isinf(i.mean));
    EXPECT_TRUE(std::isnan(i.half_width));
}

}  // namespace
}  // namespace resmac::study
