/*
 * Checks the toolkit's small numeric functions at their edges: signed zero, NaN, whole numbers and
 * their neighbours, overflow, and k at or above n. Only the sum of logarithms is compared within a
 * tolerance. The two parameterised suites share one case type, whose printer names n and k in a
 * failure.
 */
#include "toolkit/numeric.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace resmac {
namespace {

TEST(Absolute, FlipsOnlyValuesBelowZero) {
    EXPECT_EQ(absolute(-2.5), 2.5);
    EXPECT_EQ(absolute(3.0), 3.0);
    // Neither -0.0 nor NaN is below zero: both come back unchanged.
    EXPECT_TRUE(std::signbit(absolute(-0.0)));
    EXPECT_TRUE(std::isnan(absolute(std::numeric_limits<double>::quiet_NaN())));
}

TEST(CeilToInt, AgreesWithTheLibrarysCeilOverItsRange) {
    const double below_one = std::nextafter(1.0, 0.0);
    const double above_one = std::nextafter(1.0, 2.0);
    // One below the largest 32-bit int, so every ceiling in the list fits the cast to int.
    const double top = 2147483646.0;
    for (double x : {-0.75, -0.0, 0.0, 1e-300, 0.5, below_one, 1.0, above_one, 2.5, 7.0, std::nextafter(top, 0.0),
                     top - 0.5, top})
        EXPECT_EQ(ceil_to_int(x), static_cast<int>(std::ceil(x))) << x;
    // Whole products of a float draw and a window, where single-precision
    // rounding lands on or just off a whole number.
    for (int window = 1; window <= 300; ++window)
        for (float u = 1e-7f; u < 1.0f; u = std::nextafter(u * 1.37f, 2.0f)) {
            // The product is rounded to float before it is widened; multiplying in double would
            // lose the very rounding these cases are after.
            const double product = static_cast<double>(u * static_cast<float>(window));
            ASSERT_EQ(ceil_to_int(product), static_cast<int>(std::ceil(product))) << u << " " << window;
        }
}

TEST(Fractorial, IsExactWhileRepresentableAndOverflowsPast170) {
    EXPECT_EQ(fractorial(0), 1.0);
    EXPECT_EQ(fractorial(5), 120.0);
    // 22! lies far above 2^53 but is still exact: it holds 19 factors of two, and the odd part
    // left is below 2^53.
    EXPECT_EQ(fractorial(22), 1124000727777607680000.0);
    EXPECT_TRUE(std::isfinite(fractorial(170)));
    // 170! is about 7.3e306; one more factor passes the largest double, about 1.8e308.
    EXPECT_EQ(fractorial(171), std::numeric_limits<double>::infinity());
}

TEST(LogFractorial, SumsLogarithmsAndIsZeroUpToOne) {
    EXPECT_EQ(log_fractorial(0), 0.0);
    EXPECT_EQ(log_fractorial(1), 0.0);
    EXPECT_EQ(log_fractorial(-4), 0.0);
    EXPECT_NEAR(log_fractorial(5), std::log10(120.0), 1e-12);
    // 1000! itself would overflow, so the logarithms have to be added without forming the product
    // first.
    EXPECT_TRUE(std::isfinite(log_fractorial(1000)));
}

struct pair_case {
    int n;
    int k;
    double expected;
};

void PrintTo(const pair_case& c, std::ostream* os) { *os << "n=" << c.n << " k=" << c.k; }

class Permute : public ::testing::TestWithParam<pair_case> {};

// The product runs from k + 1 to n, which is n! / k!: 5 and 2 give 3 * 4 * 5 = 60, not the 20
// ordered pairs. With k at or above n it is empty and gives 1.
TEST_P(Permute, IsTheProductAboveK) {
    EXPECT_EQ(permute(GetParam().n, GetParam().k), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, Permute,
                         ::testing::Values(pair_case{5, 2, 60.0}, pair_case{5, 5, 1.0}, pair_case{3, 7, 1.0},
                                           pair_case{5, 0, 120.0}));

class Combinatorial : public ::testing::TestWithParam<pair_case> {};

TEST_P(Combinatorial, IsTheBinomialCoefficient) {
    EXPECT_EQ(combinatorial(GetParam().n, GetParam().k), GetParam().expected);
}

// k > n runs the product through the factor 0.
INSTANTIATE_TEST_SUITE_P(Cases, Combinatorial,
                         ::testing::Values(pair_case{5, 2, 10.0}, pair_case{7, 0, 1.0}, pair_case{10, 10, 1.0},
                                           pair_case{52, 5, 2598960.0}, pair_case{2, 3, 0.0}));

}  // namespace
}  // namespace resmac
