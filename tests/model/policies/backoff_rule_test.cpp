#include "model/policies/backoff_rule.hpp"
#include "model/policies/rule_lists.hpp"
#include "model/policies/window_backoff.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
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

// The frame offset is ceil(b / m) with the quotient formed in double, as the
// reports were first computed; the mapping takes it in integers, which must
// agree for every position up to the largest int.
TEST(BackoffRule, PositionsMapToFramesAsTheQuotientInDoubleDoes) {
    const auto frame_in_double = [](int b, int m) { return static_cast<int>(std::ceil(static_cast<double>(b) / m)); };
    for (const int m : {1, 2, 3, 7, 16, 32, 1000, 65535, INT_MAX / 3, INT_MAX}) {
        std::vector<int> positions{0, INT_MAX, INT_MAX - 1, INT_MAX - m + 1};
        const long long first_frames = 3LL * m + 2;  // the first three frames, and two beyond
        for (int b = 1; b <= first_frames && b < 4000; ++b) positions.push_back(b);
        for (const int k : {1000, 65536, 1 << 20}) {
            const long long near = static_cast<long long>(k) * m;
            for (long long b = near - 1; b <= near + 1; ++b)
                if (0 <= b && b <= INT_MAX) positions.push_back(static_cast<int>(b));
        }
        for (const int b : positions) {
            const slot_choice s = slot_at_position(b, m);
            ASSERT_EQ(s.frame_offset, frame_in_double(b, m)) << "b=" << b << " m=" << m;
            ASSERT_EQ(s.request_slot, b - (s.frame_offset - 1) * m) << "b=" << b << " m=" << m;
        }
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


// Every rule's windows, re-attempt histogram rows and frame window, worked by
// hand for W_0 = 3, r = 2, m = 4, b = 1.5, and one draw x = 0.5 at each
// attempt: b = ceil(0.5 * W_a), slot b - (f - 1) * 4 in frame f = ceil(b / 4).
struct rule_case {
    int backoff;
    std::vector<int> windows;   // attempts 1..5
    std::vector<int> spans;     // re-attempts 1..4: ceil(W / m)
    int frame_window;           // 2 * floor(W_max / m)
    std::vector<int> positions; // b for x = 0.5 at attempts 1..5
};

template <typename Rule>
void expect_rule(const rule_case& c, const run_parameters& p) {
    const Rule rule(p);
    std::vector<int> windows, spans, positions;
    for (int a = 1; a <= 5; ++a) windows.push_back(rule.window(a));
    for (int j = 1; j <= 4; ++j) spans.push_back(rule.frame_span(j));
    for (int a = 1; a <= 5; ++a) positions.push_back(rule.choose_slot(0.5f, a).request_slot +
                                                     4 * (rule.choose_slot(0.5f, a).frame_offset - 1));
    EXPECT_EQ(windows, c.windows) << Rule::name;
    EXPECT_EQ(spans, c.spans) << Rule::name;
    EXPECT_EQ(rule.frame_window_length(), c.frame_window) << Rule::name;
    EXPECT_EQ(positions, c.positions) << Rule::name;
    EXPECT_EQ(max_window_exact(p), double(c.windows.back())) << Rule::name;
    EXPECT_EQ(frame_window_length_exact(p), double(c.frame_window)) << Rule::name;
}

TEST(BackoffRules, EachRuleWindowWorkedByHand) {
    const rule_case cases[] = {
        {0, {3, 6, 12, 12, 12}, {2, 3, 3, 3}, 6, {2, 3, 6, 6, 6}},
        {1, {3, 3, 3, 3, 3}, {1, 1, 1, 1}, 0, {2, 2, 2, 2, 2}},
        {2, {3, 6, 9, 9, 9}, {2, 3, 3, 3}, 4, {2, 3, 5, 5, 5}},
        {3, {3, 5, 7, 7, 7}, {2, 2, 2, 2}, 2, {2, 3, 4, 4, 4}},  // ceil(3 * 1.5^j): 3, 4.5, 6.75
    };
    for (const rule_case& c : cases) {
        run_parameters p = window_parameters(3, 2, 4);
        p.backoff = c.backoff;
        p.backoff_base = 1.5;
        visit_rule(backoff_rules{}, c.backoff, [&]<typename Rule>() { expect_rule<Rule>(c, p); });
    }
}

// The new rules form the position in double on every attempt; the model's
// own keeps its single-precision first attempt. For the float nearest 1/3,
// 3x in single precision is exactly 1 while the double product lies above.
TEST(BackoffRules, WindowRulesFormThePositionInDouble) {
    const float x = 0x1.555556p-2f;
    run_parameters p = window_parameters(3, 1, 2);
    EXPECT_EQ(binary_exponential_backoff(p).backoff_value(x, 1), 1);
    EXPECT_EQ(constant_backoff(p).backoff_value(x, 1), 2);
    p.backoff_base = 2;
    EXPECT_EQ(exponential_backoff(p).window(2), binary_exponential_backoff(p).window(2));
    EXPECT_EQ(exponential_backoff(p).backoff_value(x, 1), 2);
}

// Linear and exponential windows keep growing up to a truncation number far
// beyond what the model's own rule allows; the windows kept ready stop at
// re-attempt 127 and the rest are formed when drawn.
TEST(BackoffRules, WindowsBeyondTheKeptOnesAreFormedWhenDrawn) {
    const linear_backoff rule(window_parameters(2, 1000, 4));
    EXPECT_EQ(rule.window(128), 256);
    EXPECT_EQ(rule.window(129), 258);
    EXPECT_EQ(rule.window(1001), 2002);
    EXPECT_EQ(rule.window(5000), 2002);
    EXPECT_EQ(rule.max_window(), 2002);
    EXPECT_EQ(rule.frame_span(INT_MAX), 501);
}

}  // namespace
}  // namespace resmac
