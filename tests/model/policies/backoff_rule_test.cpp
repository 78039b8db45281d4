#include "model/policies/backoff_rule.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

namespace resmac {
namespace {

run_parameters window_parameters(int W_0, int r, int m) {
    return {.initial_window = W_0, .truncation_number = r, .max_attempt = 6, .num_users = 1, .num_request_slots = m,
            .num_data_slots = 1, .buffer_size = 1, .arrival_rate = 1.0, .seed = -1, .transient_time = 1.0,
            .simulation_time = 2.0};
}

TEST(BackoffRule, WindowsDoubleUpToTheTruncationNumberThenStay) {
    const binary_exponential_backoff rule(window_parameters(3, 2, 4));
    EXPECT_EQ(rule.max_window(), 12);
    std::vector<int> windows, spans;
    for (int a = 1; a <= 6; ++a) windows.push_back(rule.window(a));
    for (int j = 1; j <= 5; ++j) spans.push_back(rule.frame_span(j));
    EXPECT_EQ(windows, (std::vector<int>{3, 6, 12, 12, 12, 12}));
    EXPECT_EQ(spans, (std::vector<int>{2, 3, 3, 3, 3}));  // ceil(W / m)
    EXPECT_EQ(rule.frame_window_length(), 6);            // 2 * floor(12 / 4)
    // W_max = 7, m = 3: 2 * 2 frames, not 2 * 7 / 3.
    EXPECT_EQ(binary_exponential_backoff(window_parameters(7, 0, 3)).frame_window_length(), 4);
}

TEST(BackoffRule, DrawsLandAcrossFramesSlotBySlot) {
    const binary_exponential_backoff rule(window_parameters(8, 0, 4));
    struct expected {
        float x;
        int frame_offset, slot;
    };
    // b = ceil(8x): 1..4 in the current frame, 5..8 in the next.
    for (const expected& c : {expected{0.01f, 1, 1}, expected{0.5f, 1, 4}, expected{0.51f, 2, 1},
                              expected{0.99f, 2, 4}}) {
        const slot_choice s = rule.choose_slot(c.x, 1);
        EXPECT_EQ(s.frame_offset, c.frame_offset) << c.x;
        EXPECT_EQ(s.request_slot, c.slot) << c.x;
    }
}

// At re-attempt r the window equals W_max, but it is formed in double; one
// re-attempt later the same window is formed in single precision. For the
// float nearest 1/3 the single product 6x rounds to exactly 2, while the
// double product lies just above 2.
TEST(BackoffRule, SinglePrecisionBeyondTheTruncationNumberCanGiveOneLess) {
    const binary_exponential_backoff rule(window_parameters(3, 1, 2));
    const float x = 0x1.555556p-2f;
    ASSERT_EQ(rule.window(2), rule.window(3));
    EXPECT_FALSE(rule.single_precision(2));
    EXPECT_TRUE(rule.single_precision(3));
    EXPECT_TRUE(rule.single_precision(1));
    EXPECT_EQ(rule.backoff_value(x, 2), 3.0);
    EXPECT_EQ(rule.backoff_value(x, 3), 2.0);
    EXPECT_EQ(rule.backoff_value(x, 1), 1.0);  // ceil of the single product 3x = 1
}

TEST(BackoffRule, MaximumWindowInDoubleDoesNotOverflow) {
    const run_parameters largest = window_parameters(1 << 30, 0, 1);
    EXPECT_EQ(binary_exponential_backoff::max_window_exact(largest), double{1 << 30});
    EXPECT_EQ(binary_exponential_backoff::max_window(largest), 1 << 30);
    const run_parameters too_large = window_parameters(1 << 30, 40, 1);
    EXPECT_GT(binary_exponential_backoff::max_window_exact(too_large), double{INT_MAX});
    EXPECT_EQ(binary_exponential_backoff::frame_window_length_exact(window_parameters(3, 2, 4)), 6.0);
    EXPECT_EQ(binary_exponential_backoff::frame_span_exact(too_large, 40), 1099511627776.0 * (1 << 30));
}

}  // namespace
}  // namespace resmac
