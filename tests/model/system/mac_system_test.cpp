#include "model/system/mac_system.hpp"
#include "model/core/timeline.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <vector>

namespace resmac {
namespace {

struct table_case {
    int W_0, r, R, N, m;
    int stored_R;
    int max_window;
    std::vector<std::size_t> row_sizes;  // rows 1..R-1 of the re-attempt histogram
    std::size_t histogram_size;          // min(N, m) + 1
    friend std::ostream& operator<<(std::ostream& out, const table_case& c) {
        return out << "W_0=" << c.W_0 << " r=" << c.r << " R=" << c.R << " N=" << c.N << " m=" << c.m;
    }
};

class TableSizes : public ::testing::TestWithParam<table_case> {};

TEST_P(TableSizes, FollowTheParameters) {
    const table_case& c = GetParam();
    const run_parameters p{.initial_window = c.W_0, .truncation_number = c.r, .max_attempt = c.R, .num_users = c.N,
                           .num_request_slots = c.m, .num_data_slots = 2, .buffer_size = 10, .arrival_rate = 100.0,
                           .transient_time = 1.0};
    mac_system s(p);
    EXPECT_EQ(s.config.max_attempt, c.stored_R);
    EXPECT_EQ(backoff_rule(p).max_window(), c.max_window);
    ASSERT_EQ(s.attempt_stats.reattempt_frame_histogram.size(), static_cast<std::size_t>(c.stored_R));
    ASSERT_EQ(s.attempt_stats.reattempt_count.size(), static_cast<std::size_t>(c.stored_R));
    for (std::size_t j = 0; j < c.row_sizes.size(); ++j)
        EXPECT_EQ(s.attempt_stats.reattempt_frame_histogram[j + 1].size(), c.row_sizes[j]) << "row " << j + 1;
    // The last attempt cell of the last user is addressable and starts at zero.
    EXPECT_EQ(s.attempt_stats.attempts(c.N, c.stored_R).sent, 0.0);
    EXPECT_EQ(s.attempt_stats.attempts(c.N, c.stored_R).delivered, 0.0);
    EXPECT_EQ(s.frame_stats.uncollided_histogram, std::vector<double>(c.histogram_size, 0.0));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TableSizes,
    ::testing::Values(
        // Rows of different lengths: c_j = 2, 3, 3, 3.
        table_case{3, 2, 5, 7, 4, 5, 12, {3, 4, 4, 4}, 5},
        // r = 0: every row is ceil(W_0 / m) + 1 long.
        table_case{5, 0, 4, 2, 2, 4, 5, {4, 4, 4}, 3},
        // A single attempt: no row at all.
        table_case{4, 3, 1, 5, 3, 1, 32, {}, 4},
        // No limit, given as 150 or 100, is stored as 100; 99 stays 99.
        table_case{2, 1, 150, 3, 8, 100, 4, {2, 2}, 4}, table_case{2, 1, 100, 3, 8, 100, 4, {2, 2}, 4},
        table_case{2, 1, 99, 3, 8, 99, 4, {2, 2}, 4}));

// The offset's own bits are the time-line's to get right (its test); the
// system must take exactly that value, not form one of its own.
TEST(MacSystem, TakesTheSubframeOffsetOfTheTimeline) {
    mac_system s(run_parameters{.initial_window = 16, .truncation_number = 1, .max_attempt = 3, .num_users = 5,
                             .num_request_slots = 10, .num_data_slots = 20, .buffer_size = 4, .arrival_rate = 1.0,
                             .transient_time = 1.0});
    EXPECT_EQ(s.config.request_subframe_offset, request_subframe_offset(10, 20));
}

TEST(MacSystem, AttemptsBeyondTheTablesShareTheLastCell) {
    mac_system unlimited(run_parameters{.initial_window = 4, .truncation_number = 1, .max_attempt = 100, .num_users = 2,
                             .num_request_slots = 2, .num_data_slots = 2, .buffer_size = 4, .arrival_rate = 1.0,
                             .transient_time = 1.0});
    EXPECT_EQ(unlimited.attempt_stats.attempt_cell(57), 57);
    EXPECT_EQ(unlimited.attempt_stats.attempt_cell(100), 100);
    EXPECT_EQ(unlimited.attempt_stats.attempt_cell(250), 100);
    EXPECT_EQ(unlimited.attempt_stats.reattempt_cell(100), 99);
    EXPECT_EQ(unlimited.attempt_stats.reattempt_cell(101), 99);
    EXPECT_EQ(unlimited.attempt_stats.reattempt_cell(2), 1);
}

// Records and attempt rows are placed as users first write them, here in an
// order unlike their numbers, with rows numbered either way: every user reads
// zeros until then, and no two users share a cell afterwards. A table of
// 20 000 users passes 2 MiB.
TEST(MacSystem, UsersReadZerosUntilWrittenAndKeepTheirOwnCells) {
    const int N = 20000;
    const run_parameters p{.initial_window = 8, .truncation_number = 3, .max_attempt = 5, .num_users = N,
                           .num_request_slots = 4, .num_data_slots = 2, .buffer_size = 10, .arrival_rate = 100.0,
                           .transient_time = 1.0};
    for (const row_numbering numbering : {row_numbering::by_first_use, row_numbering::by_id}) {
        SCOPED_TRACE(numbering == row_numbering::by_id ? "by user" : "by first use");
        mac_system s(p, backoff_rule(p), numbering);
        const mac_system& view = s;
        auto user_at_step = [](int k) { return 1 + (k * 7919) % N; };  // 7919 is prime: every user once
        int highest_written = 0;
        for (int k = 0; k < N; ++k) {
            const int u = user_at_step(k);
            // By user, a user below one written has a record, of zeros.
            const bool has_record = numbering == row_numbering::by_id && u < highest_written;
            ASSERT_EQ(view.queues.users.has_record(u), has_record) << "user " << u;
            ASSERT_EQ(view.queues.users[u].total_delay_sq_sum, 0.0) << "user " << u;
            ASSERT_EQ(view.attempt_stats.attempts(u, 5).delivered, 0.0) << "user " << u;
            s.queues.users[u].total_delay_sq_sum = u;
            s.attempt_stats.attempts(u, 5).delivered = u;
            s.attempt_stats.attempts(u, 1).sent = -u;
            highest_written = std::max(highest_written, u);
            ASSERT_EQ(view.queues.users[user_at_step(k + 1)].user_queue, nullptr);
        }
        EXPECT_EQ(view.attempt_stats.attempts.highest_written(), 5);
        for (int u = 1; u <= N; ++u) {
            ASSERT_TRUE(view.queues.users.has_record(u));
            ASSERT_EQ(view.queues.users[u].total_delay_sq_sum, u) << "user " << u;
            ASSERT_EQ(view.queues.users[u].success_count, 0.0) << "user " << u;
            ASSERT_EQ(view.attempt_stats.attempts(u, 5).delivered, u) << "user " << u;
            ASSERT_EQ(view.attempt_stats.attempts(u, 1).sent, -u) << "user " << u;
            ASSERT_EQ(view.attempt_stats.attempts(u, 4).sent, 0.0) << "user " << u;
        }
    }
}

// A run numbers its users' rows by user where it expects three packets a
// user or more (95 % of Poisson users then act), by first use below, where
// many users may never act and should cost no memory.
TEST(MacSystem, NumbersRowsByUserWhereNearlyEveryUserActs) {
    struct numbering_case {
        int users;
        double rate, time;
        row_numbering expected;
    };
    for (const numbering_case& c : {numbering_case{10000, 1.0, 11.0, row_numbering::by_id},
                                    numbering_case{8, 20000.0, 20.1, row_numbering::by_id},
                                    numbering_case{1000, 1.0, 3.0, row_numbering::by_id},
                                    numbering_case{1000, 1.0, 2.99, row_numbering::by_first_use},
                                    numbering_case{100000, 0.1, 11.0, row_numbering::by_first_use},
                                    numbering_case{1000000, 0.01, 11.0, row_numbering::by_first_use}}) {
        const run_parameters p{.num_users = c.users, .arrival_rate = c.rate, .simulation_time = c.time};
        EXPECT_EQ(row_numbering_for(p), c.expected) << c.users << " users at " << c.rate << " for " << c.time;
    }
}

TEST(MacSystem, QueueIsFirstInFirstOut) {
    mac_system s(run_parameters{.initial_window = 4, .truncation_number = 1, .max_attempt = 3, .num_users = 3,
                             .num_request_slots = 2, .num_data_slots = 2, .buffer_size = 4, .arrival_rate = 1.0,
                             .transient_time = 1.0});
    packet a, b, c;
    a.user_id = b.user_id = c.user_id = 2;
    s.queues.append_user_queue(&a);
    EXPECT_EQ(s.queues.users[2].user_queue, &a);
    s.queues.append_user_queue(&b);
    s.queues.append_user_queue(&c);
    EXPECT_EQ(b.next, &c);
    EXPECT_EQ(s.queues.remove_user_queue(2), &a);
    EXPECT_EQ(a.next, nullptr);
    EXPECT_EQ(s.queues.users[2].user_queue, &b);
    s.queues.remove_user_queue(2);
    s.queues.remove_user_queue(2);
    EXPECT_EQ(s.queues.users[2].user_queue, nullptr);
    // The queue is usable again after running empty.
    s.queues.append_user_queue(&a);
    EXPECT_EQ(s.queues.users[2].user_queue, &a);
    EXPECT_EQ(s.queues.users[1].user_queue, nullptr);
}

}  // namespace
}  // namespace resmac
