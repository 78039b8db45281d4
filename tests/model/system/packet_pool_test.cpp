#include "model/system/packet_pool.hpp"

#include <gtest/gtest.h>

#include <new>

#include "model/memory/footprint.hpp"

namespace resmac {
namespace {

TEST(PacketPool, RefusesARecordBeyondItsBoundAndReusesReleasedOnes) {
    packet_pool pool(2);
    packet* a = pool.acquire();
    packet* b = pool.acquire();
    EXPECT_NE(a, b);
    EXPECT_THROW(pool.acquire(), packet_limit_reached);
    a->user_id = 7;
    pool.release(a);
    packet* again = pool.acquire();
    EXPECT_EQ(again, a);
    EXPECT_EQ(again->user_id, 0);  // handed out as a fresh record
    EXPECT_EQ(again->next, nullptr);
    // Front ends treat the bound like any allocation that fails.
    EXPECT_THROW(pool.acquire(), std::bad_alloc);
}

run_parameters population(int users, int buffer_size) {
    return run_parameters{.initial_window = 8, .truncation_number = 3, .max_attempt = 5, .num_users = users,
                          .num_request_slots = 4, .num_data_slots = 6, .buffer_size = buffer_size,
                          .arrival_rate = 1000, .transient_time = 0.01, .simulation_time = 0.05};
}

// What the 8 GiB leave for packets after the tables: twenty million users
// with ten packets each could fill more, so such a run is bounded; a huge
// buffer for a few users, modelling an unbounded one, is not refused.
TEST(PacketPool, BoundIsWhatTheLimitLeavesAfterTheTables) {
    const run_parameters crowded = population(20000000, 10);
    const double room = static_cast<double>(packet_capacity(crowded)) * packet_pool::bytes_per_packet;
    EXPECT_LE(estimated_footprint_bytes(crowded) + room, static_cast<double>(footprint_limit_bytes));
    EXPECT_GT(estimated_footprint_bytes(crowded) + room + packet_pool::bytes_per_packet,
              static_cast<double>(footprint_limit_bytes));
    EXPECT_LT(packet_capacity(crowded), 20000000u * 10u);

    EXPECT_GT(packet_capacity(population(20, 2000000000)), 50000000u);
    EXPECT_EQ(packet_capacity(population(2000000000, 10)), 0u);  // tables alone exceed the limit
}

}  // namespace
}  // namespace resmac
