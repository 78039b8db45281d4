#include "analytic/singleton_count.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace resmac {
namespace {

// Three users in three slots: all apart in 6 of the 27 ways, one pair and a
// single in 18, all together in 3.
TEST(SingletonCount, EqualSlotsCountTheWaysUsersFall) {
    const auto rows = equal_slot_singletons(3, 3);
    EXPECT_EQ(rows[0], (std::vector<double>{1, 0, 0, 0}));
    EXPECT_DOUBLE_EQ(rows[2][0], 1.0 / 3);  // two users: same slot
    EXPECT_DOUBLE_EQ(rows[2][2], 2.0 / 3);
    EXPECT_DOUBLE_EQ(rows[3][0], 3.0 / 27);
    EXPECT_DOUBLE_EQ(rows[3][1], 18.0 / 27);
    EXPECT_DOUBLE_EQ(rows[3][2], 0.0);
    EXPECT_DOUBLE_EQ(rows[3][3], 6.0 / 27);
}

// Two users, slot A with 0.5 and slot B with 0.3 each, silent 0.2. Both in
// one slot: 0.25 + 0.09; one of them silent and the other in a slot:
// 2 * 0.2 * 0.8; apart in A and B: 2 * 0.15; both silent 0.04.
TEST(SingletonCount, UnequalGroupsSplitTheUsersBinomially) {
    const auto one_slot = equal_slot_singletons(1, 2);
    const std::vector<slot_group> groups{{1, 0.5, &one_slot}, {1, 0.3, &one_slot}};
    const std::vector<double> s = singleton_distribution(groups, 0.2, 2);
    ASSERT_EQ(s.size(), 3u);
    EXPECT_NEAR(s[0], 0.25 + 0.09 + 0.04, 1e-15);
    EXPECT_NEAR(s[1], 2 * 0.2 * 0.8, 1e-15);
    EXPECT_NEAR(s[2], 2 * 0.5 * 0.3, 1e-15);
}

}  // namespace
}  // namespace resmac
