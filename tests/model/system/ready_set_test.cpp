#include "model/system/ready_set.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace resmac {
namespace {

std::vector<int> visited(ready_set& set) {
    std::vector<int> out;
    set.visit_in_order_and_clear([&](int u) { out.push_back(u); });
    return out;
}

// Users on both sides of a word (64 users) and of a summary word (4096 users),
// added out of order and some twice, come out once each in increasing order;
// the set is then empty and can be filled again.
TEST(ReadySet, VisitsEachListedUserOnceInIncreasingOrderThenIsEmpty) {
    const int N = 10000;
    ready_set set(N);
    const std::vector<int> added{N, 4097, 1, 64, 4096, 63, 65, 4095, 1, 8191, 8192, 64, 2};
    for (int u : added) set.add(u);
    EXPECT_EQ(visited(set), (std::vector<int>{1, 2, 63, 64, 65, 4095, 4096, 4097, 8191, 8192, N}));
    EXPECT_EQ(visited(set), std::vector<int>{});
    set.add(7);
    set.add(5000);
    EXPECT_EQ(visited(set), (std::vector<int>{7, 5000}));
    set.add(3);
    set.clear();
    EXPECT_EQ(visited(set), std::vector<int>{});
}

TEST(ReadySet, EveryUserOfASmallPopulation) {
    for (const int N : {1, 63, 64, 65}) {
        ready_set set(N);
        std::vector<int> all;
        for (int u = N; u >= 1; --u) set.add(u);
        for (int u = 1; u <= N; ++u) all.push_back(u);
        EXPECT_EQ(visited(set), all) << N << " users";
    }
}

}  // namespace
}  // namespace resmac
