/*
 * Checks how a random order of 1..n is drawn, by repeatedly choosing a free value and a free
 * position with one uniform draw each. Fixed seeds pin exact patterns and the stream's state
 * afterwards, so the number of draws is held as well as the result. A slow scanning version is the
 * reference for permutation_drawer, and a frequency count checks that the orders come out evenly.
 */
#include "model/system/permutation.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>
#include <vector>

namespace resmac {
namespace {

std::vector<int> pattern_of(random_stream& random, int n) {
    // Entry 0 is unused and its -7 must survive; a -7 anywhere else would mark a position never
    // filled.
    std::vector<int> pattern(static_cast<std::size_t>(n) + 1, -7);
    generate_uniform_distribution_pattern(pattern, random, n);
    return pattern;
}

TEST(Permutation, ReferencePatternsFromMinusOne) {
    random_stream random(-1);
    EXPECT_EQ(pattern_of(random, 5), (std::vector<int>{-7, 5, 2, 4, 1, 3}));
    EXPECT_EQ(random.state(), 1026683959);
    EXPECT_EQ(pattern_of(random, 3), (std::vector<int>{-7, 2, 3, 1}));
}

TEST(Permutation, SmallSizesDrawTwicePerEntryAndLeaveEntryZero) {
    random_stream one(-1), reference(-1);
    EXPECT_EQ(pattern_of(one, 1), (std::vector<int>{-7, 1}));
    reference.uniform();
    reference.uniform();
    EXPECT_EQ(one.state(), reference.state());

    random_stream none(-1);
    EXPECT_EQ(pattern_of(none, 0), (std::vector<int>{-7}));
    EXPECT_EQ(none.state(), -1);  // nothing drawn, not even initialised
}

// The plain form of the same draws: each rank found by counting the free
// markers from the start.
std::vector<int> pattern_by_scanning(random_stream& random, int n) {
    std::vector<int> pattern(static_cast<std::size_t>(n) + 1, -7);
    std::vector<char> value_taken(pattern.size(), 0), position_taken(pattern.size(), 0);
    auto take = [&](std::vector<char>& taken, int free_count) {
        const float product = random.uniform() * static_cast<float>(free_count);
        // Rounding up turns the draw into a rank counted from 1: 0.5 with three free gives 1.5,
        // hence rank 2. If 1 and 3 of five are taken, the scan below passes 2 and returns 4.
        int rank = static_cast<int>(std::ceil(static_cast<double>(product)));
        for (int i = 1;; ++i)
            if (!taken[i] && --rank == 0) {
                taken[i] = 1;
                return i;
            }
    };
    for (int free_count = n; free_count >= 1; --free_count) {
        // The value is drawn before the position; swapping the two would turn the same draws into
        // a different pattern.
        const int value = take(value_taken, free_count);
        pattern[take(position_taken, free_count)] = value;
    }
    return pattern;
}

TEST(Permutation, SameDrawsAndResultsAsScanningForTheRanks) {
    random_stream fast(-11), scanning(-11);
    permutation_drawer reused;  // keeps its tables from one size to the next
    // The sizes fall from 400 to 5 and 0, then rise to 1000, so markers left from a larger size
    // would show in a smaller one.
    for (int n : {1, 2, 3, 7, 8, 9, 31, 32, 33, 64, 100, 257, 400, 5, 0, 1000}) {
        for (int round = 0; round < 20; ++round) {
            std::vector<int> pattern(static_cast<std::size_t>(n) + 1, -7);
            reused.draw(pattern, fast, n);
            ASSERT_EQ(pattern, pattern_by_scanning(scanning, n)) << "n = " << n << ", round " << round;
            ASSERT_EQ(fast.state(), scanning.state());
        }
    }
}

TEST(Permutation, EveryOrderOfThreeIsAboutEquallyLikely) {
    random_stream random(-3);
    std::map<std::vector<int>, int> seen;
    const int rounds = 60000;
    for (int i = 0; i < rounds; ++i) ++seen[pattern_of(random, 3)];
    ASSERT_EQ(seen.size(), 6u);
    // Each order has probability 1/6: 10000 expected, standard deviation about 91.
    for (const auto& [order, count] : seen) EXPECT_NEAR(count, rounds / 6, 500);
}

}  // namespace
}  // namespace resmac
