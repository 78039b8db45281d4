#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <type_traits>
#include <random>
#include <sstream>
#include <vector>

#include "model/events/arrival_tournament_event_list.hpp"
#include "model/events/calendar_event_list.hpp"
#include "model/events/heap_event_list.hpp"
#include "model/events/short_array_event_list.hpp"
#include "model/events/sorted_event_list.hpp"

namespace resmac {
namespace {

using enum event_type;

// A calendar with the smallest ring (64 buckets of 0.3) sends events far ahead
// through its heap and wraps around the ring all the time.
struct tiny_calendar {};

// Arrivals in these tests carry users (tags) below this.
constexpr int users_in_tests = 64;

template <typename List>
std::unique_ptr<event_list> make_list() {
    if constexpr (std::is_same_v<List, tiny_calendar>)
        return std::make_unique<calendar_event_list>(0.3, 4);
    else if constexpr (std::is_same_v<List, arrival_tournament_event_list>)
        return std::make_unique<arrival_tournament_event_list>(users_in_tests);
    else
        return std::make_unique<List>();
}

template <typename List>
class EventListTest : public ::testing::Test {
protected:
    std::unique_ptr<event_list> owned = make_list<List>();
    event_list& list = *owned;

    // Inserts events tagged by user_id in insertion order.
    void insert_times(const std::vector<double>& times) {
        for (double t : times) list.insert({PACKET_ARRIVAL, t, next_tag++});
    }
    std::vector<int> drain_tags() {
        std::vector<int> tags;
        while (!list.empty()) tags.push_back(list.take_head().user_id);
        return tags;
    }
    // Inserts e into the list and into a plain vector kept in the defined
    // order by linear search.
    void insert_with_shadow(const event& e) {
        auto at = shadow.begin();
        while (at != shadow.end() && e.time > at->time) ++at;
        shadow.insert(at, e);
        list.insert(e);
    }
    // Takes the head off both and checks that they agree.
    event take_matching_shadow() {
        const event got = list.take_head();
        EXPECT_EQ(got.type, shadow.front().type);
        EXPECT_EQ(got.user_id, shadow.front().user_id);
        EXPECT_EQ(got.time, shadow.front().time);
        shadow.erase(shadow.begin());
        return got;
    }
    int next_tag = 1;
    std::vector<event> shadow;
};

using implementations = ::testing::Types<sorted_event_list, heap_event_list, calendar_event_list, tiny_calendar,
                                         short_array_event_list, arrival_tournament_event_list>;
TYPED_TEST_SUITE(EventListTest, implementations);

TYPED_TEST(EventListTest, EmptyThenSingleEvent) {
    EXPECT_TRUE(this->list.empty());
    this->insert_times({0.5});
    EXPECT_FALSE(this->list.empty());
    EXPECT_EQ(this->list.head().time, 0.5);
    EXPECT_EQ(this->drain_tags(), (std::vector<int>{1}));
}

TYPED_TEST(EventListTest, EqualTimesRunMostRecentFirst) {
    // Times 1, 2, 2, 3 (tags 1..4); then 2 (tag 5) goes before the first 2,
    // 3 (tag 6) before the old 3, and 4 (tag 7) becomes the tail.
    this->insert_times({1, 2, 2, 3, 2, 3, 4});
    EXPECT_EQ(this->drain_tags(), (std::vector<int>{1, 5, 3, 2, 6, 4, 7}));
}

TYPED_TEST(EventListTest, NewEventTyingWithHeadGoesFirst) {
    this->insert_times({1, 1});
    EXPECT_EQ(this->list.head().user_id, 2);
}

TYPED_TEST(EventListTest, EventEarlierThanEverythingPendingComesFirst) {
    // Far apart, then earlier and earlier, with ties among the far ones.
    this->insert_times({50, 7.5, 50, 3, 0.1, 50, 2.95, 1000, 0.1});
    EXPECT_EQ(this->drain_tags(), (std::vector<int>{9, 5, 7, 4, 2, 6, 3, 1, 8}));
}

TYPED_TEST(EventListTest, TimesFarBeyondAnyRunKeepTheirOrder) {
    this->insert_times({1e300, 0.5, 1e300, 1e299, std::numeric_limits<double>::infinity(), 0.5});
    EXPECT_EQ(this->drain_tags(), (std::vector<int>{6, 2, 4, 3, 1, 5}));
}

TYPED_TEST(EventListTest, InterleavedInsertAndTakeMatchShadowList) {
    std::mt19937 gen(12345);
    std::uniform_int_distribution<int> tick(0, 40);
    std::uniform_int_distribution<int> action(0, 2);
    double now = 0;
    for (int step = 0; step < 20000; ++step) {
        if (this->shadow.empty() || action(gen) != 0) {
            // Coarse times make ties frequent; now and then one far ahead.
            const double ahead = step % 97 == 0 ? 30.0 : tick(gen) * 0.25;
            this->insert_with_shadow({CHECK_RESULT, now + ahead, step});
        } else {
            now = this->take_matching_shadow().time;
            ASSERT_FALSE(::testing::Test::HasFailure()) << "step " << step;
        }
    }
    while (!this->shadow.empty()) this->take_matching_shadow();
    EXPECT_TRUE(this->list.empty());
}

TYPED_TEST(EventListTest, EachUserKeepsOneArrivalAmongOtherEvents) {
    // As in a run: every user has one arrival pending, and taking it brings
    // the user's next; other events come and go between them. Coarse times
    // make arrivals tie with one another and with the other events.
    constexpr int users = 13;
    std::mt19937 gen(777);
    std::uniform_int_distribution<int> tick(0, 12);
    std::uniform_int_distribution<int> action(0, 3);
    for (int u = 1; u <= users; ++u) this->insert_with_shadow({PACKET_ARRIVAL, tick(gen) * 0.5, u});
    for (int step = 0; step < 20000; ++step) {
        if (action(gen) == 0) {
            const double now = this->list.head().time;
            this->insert_with_shadow({step % 2 ? CHECK_RESULT : FRAME_END, now + tick(gen) * 0.5, step});
            continue;
        }
        const event got = this->take_matching_shadow();
        ASSERT_FALSE(::testing::Test::HasFailure()) << "step " << step;
        if (got.type == PACKET_ARRIVAL)
            this->insert_with_shadow({PACKET_ARRIVAL, got.time + tick(gen) * 0.5, got.user_id});
    }
    while (!this->shadow.empty()) this->take_matching_shadow();
    EXPECT_TRUE(this->list.empty());
}

TEST(PrintList, OneLinePerEventInOrder) {
    sorted_event_list list;
    std::ostringstream empty;
    print_list(empty, list);
    EXPECT_EQ(empty.str(), "");
    list.insert({PACKET_ARRIVAL, 0.0123456789, 3});
    list.insert({FRAME_END, 0.001, 0});
    std::ostringstream out;
    print_list(out, list);
    EXPECT_EQ(out.str(), "user id=0  type=3   time= 0.001\nuser id=3  type=4   time= 0.0123457\n");
}

}  // namespace
}  // namespace resmac
