#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <random>
#include <sstream>
#include <vector>

#include "model/events/arrival_tournament_event_list.hpp"
#include "model/events/calendar_event_list.hpp"
#include "model/events/heap_event_list.hpp"
#include "model/events/short_array_event_list.hpp"
#include "model/events/print_list.hpp"
#include "model/events/sorted_event_list.hpp"
#include "model/run/driver.hpp"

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
struct concrete {
    using type = List;
};
template <>
struct concrete<tiny_calendar> {
    using type = calendar_event_list;
};

template <typename List>
class EventListTest : public ::testing::Test {
protected:
    std::unique_ptr<event_list> owned = make_list<List>();
    event_list& list = *owned;

    // The list's own check of its structure, where it has one.
    bool structure_holds() const { return structure_holds(list); }
    static bool structure_holds(const event_list& any) {
        using type = typename concrete<List>::type;
        if constexpr (requires(const type& l) { l.verify(); })
            return static_cast<const type&>(any).verify();
        else
            return true;
    }

    // For a list that names its next arrival ahead of the other events: true
    // when it names the user of the shadow's first arrival.
    bool names_next_arrival_as_shadow() const {
        using type = typename concrete<List>::type;
        if constexpr (requires(const type& l) { l.next_arrival_user(); }) {
            const auto first = std::find_if(shadow.begin(), shadow.end(),
                                            [](const event& e) { return e.type == PACKET_ARRIVAL; });
            return first != shadow.end() && static_cast<const type&>(list).next_arrival_user() == first->user_id;
        }
        return true;
    }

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
    // 20 000 steps against the shadow list: an event from make(now, step)
    // goes into both when insert_now() says so or nothing is pending, else
    // the heads come off and must agree; the structure is checked now and
    // then, and both are drained at the end.
    template <typename InsertNow, typename Make>
    void run_against_shadow(InsertNow insert_now, Make make) {
        double now = 0;
        for (int step = 0; step < 20000; ++step) {
            if (shadow.empty() || insert_now()) {
                insert_with_shadow(make(now, step));
            } else {
                now = take_matching_shadow().time;
                ASSERT_FALSE(::testing::Test::HasFailure()) << "step " << step;
            }
            if (step % 101 == 0) {
                ASSERT_TRUE(structure_holds()) << "step " << step;
            }
        }
        while (!shadow.empty()) take_matching_shadow();
        EXPECT_TRUE(list.empty());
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

TYPED_TEST(EventListTest, TakesUpToTheEndAndLeavesTheRest) {
    event next;
    EXPECT_FALSE(this->list.take_head_until(10, next));
    this->insert_times({3, 1, 2, 2});
    std::vector<int> taken;
    while (this->list.take_head_until(2, next)) taken.push_back(next.user_id);
    EXPECT_EQ(taken, (std::vector<int>{2, 4, 3}));  // an event at the end itself is taken
    ASSERT_FALSE(this->list.empty());
    EXPECT_EQ(this->list.head().time, 3);
    EXPECT_FALSE(this->list.take_head_until(std::numeric_limits<double>::quiet_NaN(), next));
    EXPECT_EQ(this->drain_tags(), (std::vector<int>{1}));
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

TYPED_TEST(EventListTest, NegativeTimesComeFirstAndMinusZeroTiesWithZero) {
    this->insert_times({0.0, -0.0, -1, -1e-310, 2, -0.0});
    EXPECT_EQ(this->drain_tags(), (std::vector<int>{3, 4, 6, 2, 1, 5}));
}

TYPED_TEST(EventListTest, InterleavedInsertAndTakeMatchShadowList) {
    std::mt19937 gen(12345);
    std::uniform_int_distribution<int> tick(0, 40);
    std::uniform_int_distribution<int> action(0, 2);
    this->run_against_shadow([&] { return action(gen) != 0; },
                             [&](double now, int step) {
                                 // Coarse times make ties frequent; now and then one far ahead.
                                 const double ahead = step % 97 == 0 ? 30.0 : tick(gen) * 0.25;
                                 return event{CHECK_RESULT, now + ahead, step};
                             });
}

// Events of one kind and time, which a list may keep together, among ties of
// other kinds, taken in part while more come: the last inserted runs first,
// each with its own kind and time. A take is written as a null kind.
struct tie_case {
    const char* what;
    std::vector<std::pair<event_type, double>> steps;  // inserts tagged 1, 2, ... in order
    std::vector<int> taken;                            // by the takes, then by draining the rest
};

TYPED_TEST(EventListTest, TiesOfOneKindAmongOthersKeepTheirOrder) {
    constexpr event_type take{};
    const std::vector<tie_case> cases = {
        {"a run of one kind split by another kind at its time",
         {{CHECK_RESULT, 1}, {CHECK_RESULT, 1}, {CHECK_RESULT, 1}, {PACKET_DEPARTURE, 1}, {CHECK_RESULT, 1},
          {CHECK_RESULT, 1}},
         {6, 5, 4, 3, 2, 1}},
        {"a run taken in part, then new ties of its kind and of another",
         {{CHECK_RESULT, 1}, {CHECK_RESULT, 1}, {CHECK_RESULT, 1}, {take, 0}, {CHECK_RESULT, 1},
          {PACKET_DEPARTURE, 1}, {CHECK_RESULT, 1}, {take, 0}, {PACKET_DEPARTURE, 1}},
         {3, 6, 7, 5, 4, 2, 1}},
        {"a run between earlier and later events of its bucket",
         {{PACKET_ARRIVAL, 0.9}, {CHECK_RESULT, 1}, {PACKET_ARRIVAL, 1.1}, {CHECK_RESULT, 1},
          {PACKET_ARRIVAL, 0.95}, {CHECK_RESULT, 1}},
         {1, 5, 6, 4, 2, 3}},
        {"two runs of one kind growing in turn, one split",
         {{CHECK_RESULT, 1}, {CHECK_RESULT, 2}, {CHECK_RESULT, 1}, {CHECK_RESULT, 2}, {FRAME_END, 2},
          {CHECK_RESULT, 2}, {CHECK_RESULT, 1}},
         {7, 3, 1, 6, 5, 4, 2}},
        {"a run taken to its end, then a new one at its time",
         {{PACKET_DEPARTURE, 1}, {PACKET_DEPARTURE, 1}, {take, 0}, {take, 0}, {PACKET_DEPARTURE, 1},
          {PACKET_DEPARTURE, 1}},
         {2, 1, 4, 3}},
        {"ties far beyond the near future, with an event between",
         {{CHECK_RESULT, 50}, {CHECK_RESULT, 50}, {PACKET_ARRIVAL, 0.1}, {CHECK_RESULT, 50}, {take, 0},
          {CHECK_RESULT, 50}},
         {3, 5, 4, 2, 1}},
        {"an arrival between two members of a run at their time",
         {{CHECK_RESULT, 1}, {PACKET_ARRIVAL, 1}, {CHECK_RESULT, 1}, {PACKET_DEPARTURE, 1}, {CHECK_RESULT, 1}},
         {5, 4, 3, 2, 1}},
        {"minus zero and zero tie but keep their own times",
         {{CHECK_RESULT, 0.0}, {CHECK_RESULT, -0.0}, {CHECK_RESULT, 0.0}, {CHECK_RESULT, -0.0}},
         {4, 3, 2, 1}},
    };
    for (const tie_case& c : cases) {
        const auto owned = make_list<TypeParam>();
        event_list& list = *owned;
        std::vector<event> inserted;
        std::vector<int> taken;
        auto take_one = [&] {
            const event got = list.take_head();
            taken.push_back(got.user_id);
            const event& sent = inserted.at(static_cast<std::size_t>(got.user_id) - 1);
            EXPECT_EQ(got.type, sent.type) << c.what;
            EXPECT_EQ(std::bit_cast<std::uint64_t>(got.time), std::bit_cast<std::uint64_t>(sent.time)) << c.what;
        };
        for (const auto& [type, time] : c.steps) {
            if (type == take) {
                take_one();
            } else {
                inserted.push_back({type, time, static_cast<int>(inserted.size()) + 1});
                list.insert(inserted.back());
            }
            EXPECT_TRUE(this->structure_holds(list)) << c.what;
        }
        while (!list.empty()) take_one();
        EXPECT_EQ(taken, c.taken) << c.what;
    }
}

TYPED_TEST(EventListTest, ManyTiesAmongKindsMatchShadowList) {
    // A few kinds at a few times a quarter apart, so that runs of one kind at
    // one time form, are split by other kinds and are taken in part between
    // insertions; now and then a run far ahead.
    std::mt19937 gen(2024);
    std::uniform_int_distribution<int> tick(0, 3);
    std::uniform_int_distribution<int> kind(0, 5);
    std::uniform_int_distribution<int> action(0, 4);
    constexpr event_type kinds[] = {CHECK_RESULT, CHECK_RESULT, CHECK_RESULT, PACKET_DEPARTURE, PACKET_DEPARTURE,
                                    FRAME_END};
    this->run_against_shadow([&] { return action(gen) > 1; },
                             [&](double now, int step) {
                                 const double ahead = step % 211 < 3 ? 40.0 : tick(gen) * 0.25;
                                 return event{kinds[kind(gen)], now + ahead, step};
                             });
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
        if (got.type == PACKET_ARRIVAL) {
            this->insert_with_shadow({PACKET_ARRIVAL, got.time + tick(gen) * 0.5, got.user_id});
            ASSERT_TRUE(this->names_next_arrival_as_shadow()) << "step " << step;
        }
        if (step % 101 == 0) {
            ASSERT_TRUE(this->structure_holds()) << "step " << step;
        }
    }
    while (!this->shadow.empty()) this->take_matching_shadow();
    EXPECT_TRUE(this->list.empty());
}

// The lists that can dump themselves, given the same events, print the same
// lines in execution order; the last of a tie first.
template <typename List>
class DumpTest : public ::testing::Test {
protected:
    std::unique_ptr<List> owned = make_dumping<List>();
    List& list = *owned;

    template <typename L>
    static std::unique_ptr<L> make_dumping() {
        if constexpr (std::is_same_v<L, arrival_tournament_event_list>)
            return std::make_unique<L>(users_in_tests);
        else
            return std::make_unique<L>();
    }
    std::string dump() const {
        std::ostringstream out;
        print_list(out, list);
        return out.str();
    }
};

using dumping = ::testing::Types<sorted_event_list, calendar_event_list, arrival_tournament_event_list>;
TYPED_TEST_SUITE(DumpTest, dumping);

TYPED_TEST(DumpTest, OneLinePerEventInOrder) {
    EXPECT_EQ(this->dump(), "");
    this->list.insert({PACKET_ARRIVAL, 0.0123456789, 3});
    this->list.insert({FRAME_END, 0.001, 0});
    this->list.insert({PACKET_ARRIVAL, 0.0005, 2});
    this->list.insert({CHECK_RESULT, 0.001, 7});
    this->list.insert({PACKET_ARRIVAL, 1e6, 1});    // beyond the calendar's horizon
    this->list.insert({PACKET_DEPARTURE, 0.5, 7});  // many buckets on: the calendar links it later
    EXPECT_EQ(this->list.take_head().user_id, 2);
    EXPECT_EQ(this->dump(),
              "user id=7  type=2   time= 0.001\n"
              "user id=0  type=3   time= 0.001\n"
              "user id=3  type=4   time= 0.0123457\n"
              "user id=7  type=5   time= 0.5\n"
              "user id=1  type=4   time= 1e+06\n");
}

// Dumps agree with the sorted list's while events come and go, ties among them.
TYPED_TEST(DumpTest, AgreesWithTheSortedListThroughARun) {
    sorted_event_list reference;
    std::mt19937 gen(4242);
    std::uniform_int_distribution<int> tick(0, 400);
    auto insert_both = [&](const event& e) {
        reference.insert(e);
        this->list.insert(e);
    };
    for (int u = 1; u <= 20; ++u) insert_both({PACKET_ARRIVAL, tick(gen) * 0.0005, u});
    for (int step = 0; step < 600; ++step) {
        const event got = this->list.take_head();
        ASSERT_EQ(reference.take_head().user_id, got.user_id);
        if (got.type == PACKET_ARRIVAL) {
            insert_both({PACKET_ARRIVAL, got.time + tick(gen) * 0.0005, got.user_id});
            if (step % 3 == 0) insert_both({CHECK_RESULT, got.time + (step % 5) * 0.001, 20 + step});
        }
        if (step % 50 == 0) {
            std::ostringstream expected;
            print_list(expected, reference);
            ASSERT_EQ(this->dump(), expected.str()) << "step " << step;
        }
    }
}

}  // namespace

// Test-only access to the structures' insides, to break them on purpose.
struct calendar_event_list_probe {
    calendar_event_list& c;
    auto& ring() { return c.ring_; }
    auto& occupied() { return c.occupied_; }
    auto& near_count() { return c.near_count_; }
    auto& current() { return c.current_; }
    auto& far() { return c.far_; }
    auto& free_list() { return c.free_; }
    auto& nearest_delayed() { return c.nearest_delayed_; }
    auto& joinable() { return c.joinable_; }
    std::size_t slot_of(double time) const { return c.slot(c.bucket_of(time)); }
};
struct arrival_tournament_probe {
    arrival_tournament& t;
    auto& keys() { return t.keys_; }
    auto& root() { return t.root_; }
    auto& count() { return t.count_; }
    unsigned leaf_of(int u) const { return t.leaf_of(u); }
};
struct batch_array_probe {
    batch_array& a;
    auto& entries() { return a.entries_; }
    auto& members() { return a.members_; }
    auto& free_member() { return a.free_member_; }
};
struct arrival_tournament_event_list_probe {
    arrival_tournament_event_list& list;
    arrival_tournament_probe arrivals() { return {list.arrivals_}; }
    batch_array_probe others() { return {list.others_}; }
};

namespace {

// A calendar of 65 536 buckets of 1 ms (past the size that stays cached, so
// it delays links) holding, settled: in bucket 0 a frame end and behind it a
// batch of two results at the same time, then a result; in bucket 1 a batch
// of two results, the last inserted into; one taken off (its node free), two
// beyond the horizon and one waiting to be linked into bucket 500.
calendar_event_list populated_calendar() {
    calendar_event_list c(0.001, std::size_t{1} << 16);
    for (double t : {0.0001, 0.0002, 0.0002, 0.0003, 0.0015, 100.0, 200.0, 0.5}) c.insert({CHECK_RESULT, t, 1});
    c.insert({FRAME_END, 0.0002, 0});
    c.take_head();
    c.insert({CHECK_RESULT, 0.0015, 2});
    c.head();
    return c;
}

TEST(Verify, CalendarCatchesEachBrokenPart) {
    calendar_event_list healthy = populated_calendar();
    ASSERT_TRUE(healthy.verify());
    const std::vector<std::pair<const char*, std::function<void(calendar_event_list_probe)>>> breakages = {
        {"an occupancy bit cleared", [](calendar_event_list_probe p) { p.occupied()[0] = 0; }},
        {"an event in another bucket's slot",
         [](calendar_event_list_probe p) { p.ring()[p.slot_of(0.0015)]->time = 0.0025; }},
        {"a bucket out of order",
         [](calendar_event_list_probe p) { p.ring()[0]->time = 0.0009; }},  // its bucket, before earlier events
        {"the count of linked events off", [](calendar_event_list_probe p) { p.near_count() += 1; }},
        {"settled past the next event", [](calendar_event_list_probe p) { p.current() += 1; }},
        {"a far event inside the horizon", [](calendar_event_list_probe p) { p.far()[0].value.time = 0.01; }},
        {"the far heap out of order", [](calendar_event_list_probe p) { std::swap(p.far()[0], p.far()[1]); }},
        {"a free node lost", [](calendar_event_list_probe p) { p.free_list() = nullptr; }},
        {"the nearest delayed link forgotten",
         [](calendar_event_list_probe p) { p.nearest_delayed() = std::numeric_limits<std::int64_t>::max(); }},
        {"a member cut off its batch", [](calendar_event_list_probe p) { p.ring()[p.slot_of(0.0015)]->older = ~0u; }},
        {"the joinable entry behind another of its time",
         [](calendar_event_list_probe p) { p.joinable() = p.ring()[p.slot_of(0.0002)]->next; }},
    };
    for (const auto& [what, do_break] : breakages) {
        calendar_event_list c = populated_calendar();
        do_break(calendar_event_list_probe{c});
        EXPECT_FALSE(c.verify()) << what;
    }
    if constexpr (invariants_checked) {
        calendar_event_list c = populated_calendar();
        calendar_event_list_probe{c}.near_count() += 1;
        EXPECT_DEATH(verify_now_and_then(c, 65536), "invariant broken");
    }
}

// Five users of eight leaves, the arrival taken last still in its leaf; among
// the other events a batch of three results and a frame end, and the member
// cell of a batch of two that has been taken, free.
arrival_tournament_event_list populated_tournament() {
    arrival_tournament_event_list list(5);
    for (int u = 1; u <= 4; ++u) list.insert({PACKET_ARRIVAL, 0.1 * u, u});
    for (int u = 1; u <= 2; ++u) list.insert({CHECK_RESULT, 0.05, u});
    for (int u = 1; u <= 3; ++u) list.insert({CHECK_RESULT, 0.25, u});
    list.insert({FRAME_END, 0.35, 0});
    for (int taken = 0; taken < 3; ++taken) list.take_head();
    return list;
}

TEST(Verify, TournamentCatchesEachBrokenPart) {
    arrival_tournament_event_list healthy = populated_tournament();
    ASSERT_TRUE(healthy.verify());
    using probe = arrival_tournament_event_list_probe;
    const std::vector<std::pair<const char*, std::function<void(probe)>>> breakages = {
        {"an inner key not the earlier of its children", [](probe p) { p.arrivals().keys()[2] -= 1; }},
        {"the root kept apart not the tree's", [](probe p) { p.arrivals().root() += 1; }},
        {"a leaf holding another user's arrival",
         [](probe p) {
             // Every key on the path from user 3's leaf replayed with user 4 in it.
             auto t = p.arrivals();
             auto& keys = t.keys();
             unsigned at = t.leaf_of(3);
             keys[at] += 1;
             for (; at > 1; at /= 2) keys[at / 2] = std::min(keys[at], keys[at ^ 1]);
             t.root() = keys[1];
         }},
        {"the count of arrivals off", [](probe p) { p.arrivals().count() += 1; }},
        {"the other events out of order",
         [](probe p) { std::swap(p.others().entries()[0], p.others().entries()[1]); }},
        {"an arrival among the other events", [](probe p) { p.others().entries()[0].type = PACKET_ARRIVAL; }},
        {"the next other event's place not the one kept",
         [](probe p) { p.others().entries().back().time -= 0.01; }},
        {"a member of a batch out of order", [](probe p) { p.others().members()[1].insertion += 10; }},
        {"a member cut off its batch", [](probe p) { p.others().entries().back().older = ~0u; }},
        {"a free member cell lost", [](probe p) { p.others().free_member() = ~0u; }},
    };
    for (const auto& [what, do_break] : breakages) {
        arrival_tournament_event_list list = populated_tournament();
        do_break(probe{list});
        EXPECT_FALSE(list.verify()) << what;
    }
    if constexpr (invariants_checked) {
        arrival_tournament_event_list list = populated_tournament();
        probe{list}.arrivals().count() += 1;
        EXPECT_DEATH(verify_now_and_then(list, 0), "invariant broken");
    }
}

}  // namespace
}  // namespace resmac
