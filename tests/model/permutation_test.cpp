/*
 * Checks the pattern generator against fixed results, its number of draws and the frequency of
 * each order; the stream goes by reference, so successive patterns from one stream depend on call
 * order.
 */
#include "model/permutation.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <numeric>
#include <vector>

namespace resmac {
namespace {

std::vector<int> pattern_of(random_stream& random, int n) {
    // Entries 1..n hold the pattern; -7 is no valid entry, so a write to entry 0 would show in the
    // comparisons.
    std::vector<int> pattern(static_cast<std::size_t>(n) + 1, -7);
    generate_uniform_distribution_pattern(pattern, random, n);
    return pattern;
}

TEST(Permutation, ReferencePatternsFromMinusOne) {
    random_stream random(-1);
    EXPECT_EQ(pattern_of(random, 5), (std::vector<int>{-7, 5, 2, 4, 1, 3}));
    EXPECT_EQ(random.state(), 1026683959);
    // Continues from the state checked above, so these entries hold only after the size-5 call.
    EXPECT_EQ(pattern_of(random, 3), (std::vector<int>{-7, 2, 3, 1}));
}

TEST(Permutation, SmallSizesDrawTwicePerEntryAndLeaveEntryZero) {
    random_stream one(-1), reference(-1);
    EXPECT_EQ(pattern_of(one, 1), (std::vector<int>{-7, 1}));
    // One entry has one possible order, yet it must still advance the stream by two draws.
    reference.uniform();
    reference.uniform();
    EXPECT_EQ(one.state(), reference.state());

    random_stream none(-1);
    EXPECT_EQ(pattern_of(none, 0), (std::vector<int>{-7}));
    EXPECT_EQ(none.state(), -1);  // nothing drawn, not even initialised
}

TEST(Permutation, EveryOrderOfThreeIsAboutEquallyLikely) {
    random_stream random(-3);
    std::map<std::vector<int>, int> seen;
    const int rounds = 60000;
    for (int i = 0; i < rounds; ++i) ++seen[pattern_of(random, 3)];
    // A repeated or missing entry would add a seventh key.
    ASSERT_EQ(seen.size(), 6u);
    // Each order has probability 1/6: 10000 expected, standard deviation about 91.
    for (const auto& [order, count] : seen) EXPECT_NEAR(count, rounds / 6, 500);
}

}  // namespace
}  // namespace resmac
