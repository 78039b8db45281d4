#include "random/ran2.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <thread>
#include <vector>

namespace resmac {
namespace {

struct draw {
    float value;
    std::int32_t state;
};

// First five draws from a state of -1, printed to nine significant digits.
const std::vector<draw> reference_from_minus_one{
    {0.285380900f, 1454538876}, {0.253358185f, 819059838}, {0.0934685320f, 1113702789},
    {0.608496904f, 1271983233}, {0.903420269f, 1776642162},
};

TEST(Ran2, ReproducesReferenceSequenceAndStates) {
    random_stream stream(-1);
    for (const draw& d : reference_from_minus_one) {
        EXPECT_EQ(stream.uniform(), d.value);
        EXPECT_EQ(stream.state(), d.state);
    }
}

TEST(Ran2, SeedsThatNegateBelowOneStartLikeMinusOne) {
    for (std::int32_t seed : {0, std::numeric_limits<std::int32_t>::min()}) {
        random_stream stream(seed);
        for (const draw& d : reference_from_minus_one) EXPECT_EQ(stream.uniform(), d.value) << "seed " << seed;
    }
}

TEST(Ran2, FirstModulusSeedFillsTableWithZerosThenRestarts) {
    random_stream stream(-2147483563);
    EXPECT_FLOAT_EQ(stream.uniform(), 0.996892393f);
    EXPECT_EQ(stream.state(), 0);
    for (const draw& d : reference_from_minus_one) EXPECT_EQ(stream.uniform(), d.value);
}

TEST(Ran2, SecondModulusSeedStillDrawsInsideTheOpenInterval) {
    random_stream stream(-2147483399);
    for (int i = 0; i < 1000; ++i) {
        const float u = stream.uniform();
        ASSERT_GT(u, 0.0f);
        ASSERT_LT(u, 1.0f);
    }
}

TEST(Ran2, ExponentialIsMinusLogOfOneDraw) {
    random_stream stream(-1);
    EXPECT_NEAR(stream.exponential(1.0), 1.25393050, 1e-8);
    random_stream scaled(-1);
    EXPECT_DOUBLE_EQ(scaled.exponential(200.0), -std::log(static_cast<double>(0.285380900f)) / 200.0);
    EXPECT_EQ(scaled.state(), 1454538876);  // exactly one draw consumed
}

TEST(Ran2, FreeFunctionsShareRetainedValuesAcrossStates) {
    // Reseeding through a non-positive state restarts the process-wide sequence.
    std::int32_t seed = -1;
    for (const draw& d : reference_from_minus_one) EXPECT_EQ(ran2(&seed), d.value);
    seed = -1;
    EXPECT_NEAR(expdev(&seed, 1.0), 1.25393050, 1e-8);
}

// Blocks made with their logarithms (several blocks in a row, so that the
// retained values carry over) against draws one at a time; the seeds that
// re-initialise inside a block and the sizes the vector path leaves to the
// one-at-a-time path are among them. A positive state equal to the first
// modulus steps to 0 at the first draw of its block, which the vector path
// must leave to the one-at-a-time path.
TEST(Ran2, BlocksWithLogarithmsMatchDrawsOneAtATime) {
    struct block_case {
        std::int32_t seed;
        int count;
        int blocks;
    };
    const std::vector<block_case> cases{
        {-1, 256, 40}, {-5, 8, 100}, {-2147483563, 256, 3}, {-2147483399, 256, 3}, {-13, 264, 2},
        {1, 256, 2},   {-7, 12, 30}, {-9, 1, 20}, {2147483563, 256, 3}, {2147483563, 8, 3},
    };
    const double rate = 20000;
    for (const block_case& c : cases) {
        ran2_retained blocks, single;
        std::int32_t block_state = c.seed, single_state = c.seed;
        std::vector<float> values(static_cast<std::size_t>(c.count));
        std::vector<std::int32_t> states(values.size());
        std::vector<double> logs(values.size());
        for (int b = 0; b < c.blocks; ++b) {
            blocks.next_block_and_minus_logs(block_state, values.data(), states.data(), logs.data(), c.count, rate);
            for (std::size_t k = 0; k < values.size(); ++k) {
                const float u = single.next(single_state);
                ASSERT_EQ(values[k], u) << "seed " << c.seed << ", block " << b << ", draw " << k;
                ASSERT_EQ(states[k], single_state) << "seed " << c.seed << ", block " << b << ", draw " << k;
                ASSERT_EQ(logs[k], -log_of_float(u) / rate) << "seed " << c.seed << ", block " << b << ", draw " << k;
            }
            ASSERT_EQ(block_state, single_state);
        }
    }
}

TEST(Ran2, StreamsOnTwoThreadsMatchOneStreamAlone) {
    auto draws = [](std::int32_t seed) {
        random_stream stream(seed);
        std::vector<float> values;
        for (int i = 0; i < 100000; ++i) values.push_back(stream.uniform());
        return values;
    };
    const auto alone = draws(-7);
    std::vector<float> first, second;
    std::thread a([&] { first = draws(-7); });
    std::thread b([&] { second = draws(-7); });
    a.join();
    b.join();
    EXPECT_EQ(first, alone);
    EXPECT_EQ(second, alone);
}

}  // namespace
}  // namespace resmac

namespace resmac {
namespace {

TEST(Ran2, PositiveStateOnFreshGeneratorDrawsFromEmptyTable) {
    ran2_retained fresh;
    std::int32_t state = 1;
    const std::int64_t second = (std::int64_t{40692} * 123456789) % 2147483399;
    const std::int64_t output = 0 - second + 2147483562;
    EXPECT_EQ(fresh.next(state), static_cast<float>(output * (1.0 / 2147483563.0)));
    EXPECT_EQ(state, 40014);
}

}  // namespace
}  // namespace resmac
