#include "toolkit/student_t.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace resmac {
namespace {

// Quantiles of Student's t as printed in statistical tables.
struct quantile_case {
    double level;
    double degrees;
    double t;
};

TEST(StudentT, HalfWidthUsesTheTablesQuantiles) {
    for (const quantile_case c : {quantile_case{0.95, 1, 12.7062}, quantile_case{0.95, 4, 2.7764},
                                  quantile_case{0.95, 30, 2.0423}, quantile_case{0.99, 4, 4.6041},
                                  quantile_case{0.90, 10, 1.8125}, quantile_case{0.5, 4, 0.7407}}) {
        const double n = c.degrees + 1;
        // With sd = sqrt(n) the half-width is the quantile itself.
        EXPECT_NEAR(student_t_half_width(std::sqrt(n), n, c.level), c.t, 1e-4)
            << "level " << c.level << ", " << c.degrees << " degrees of freedom";
    }
}

TEST(StudentT, IntervalOfFiveSamples) {
    const double samples[] = {1, 2, 3, 4, 5};
    double out[3];
    t_interval(samples, 5, 0.95, out);
    EXPECT_EQ(out[0], 3.0);
    EXPECT_NEAR(out[1], 3 - 1.9632, 1e-4);
    EXPECT_NEAR(out[2], 3 + 1.9632, 1e-4);
}

// Samples whose squares overflow still have an interval, the one of the
// samples scaled down, scaled back up.
TEST(StudentT, FiniteWhereTheSquaresOverflow) {
    const double unit[] = {1, -2, 0.5, 3};
    double large[4], out[3], reference[3];
    for (int i = 0; i < 4; ++i) large[i] = unit[i] * 1e300;
    t_interval(large, 4, 0.95, out);
    t_interval(unit, 4, 0.95, reference);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(out[i] / 1e300, reference[i], 1e-14) << i;
}

// Samples whose deviations square to below the smallest normal double still
// have the interval of the samples scaled up, scaled back down.
TEST(StudentT, FullWidthWhereTheSquaresUnderflow) {
    const double unit[] = {1, -2, 0.5, 3};
    double tiny[4], out[3], reference[3];
    for (int i = 0; i < 4; ++i) tiny[i] = unit[i] * 1e-200;
    t_interval(tiny, 4, 0.95, out);
    t_interval(unit, 4, 0.95, reference);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(out[i] / 1e-200, reference[i], 1e-14) << i;
}

// A level so close to 1 that 1 - (1 - level) / 2 rounds to 1 has an infinite
// quantile: the half-width is infinite, not an exception.
TEST(StudentT, LevelWhoseQuantileIsInfinite) {
    EXPECT_EQ(student_t_half_width(1.0, 2, 0.9999999999999999), std::numeric_limits<double>::infinity());
}

}  // namespace
}  // namespace resmac
