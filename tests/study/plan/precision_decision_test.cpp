/*
 * Checks how decide_point turns the stored values of one study point into a decision: how many
 * replications the point should have, whether it is settled, and the precision reached. Small
 * helpers build a target and a list of stored or absent replications, and a table of cases walks
 * through the rounds: min replications first, then a batch at a time, cut at max. A round is
 * judged once it is stored without a gap. The tests after the table cover the reported precision,
 * several figures together and failed runs.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "study/plan/precision_decision.hpp"
#include "test_support.hpp"

namespace resmac::study {
namespace {

// A stored run without a value is nan, a run that is not stored is absent; the first still
// completes a batch, the second leaves it open.
const double nan = std::numeric_limits<double>::quiet_NaN();
const std::nullopt_t absent = std::nullopt;

// One figure's value per replication; absent: not stored.
std::vector<replication_values> held(const std::vector<std::optional<double>>& values) {
    std::vector<replication_values> replications;
    for (const std::optional<double>& value : values)
        replications.push_back({value.has_value(), {value.value_or(nan)}});
    return replications;
}

precision_target target_of(double width, int min, int max, int batch) {
    return {width, {figure::total_delay}, min, max, batch};
}

// Five values about 100 whose 95% half-width is 0.878 (s = sqrt(0.5), t(0.975, 4) = 2.776445):
// within 1% of the mean, not within 0.5%.
const std::vector<std::optional<double>> tight{100, 101, 99, 100, 100};
// Five values 1..5: half-width 1.9632 over a mean of 3.
const std::vector<std::optional<double>> loose{1, 2, 3, 4, 5};

// T is deduced from the first argument alone, which lets the second be a braced list. The first is
// taken by value, so tight and loose stay unchanged.
template <typename T>
std::vector<T> joined(std::vector<T> a, const std::vector<T>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The outcome expected of one decision. Here replications is the number the point should have, not
// the number stored, and judged is the number the verdict rests on; they differ while a batch is
// still to run, as in 8 and 5.
struct decision_case {
    const char* what;
    precision_target target;
    std::vector<std::optional<double>> values;
    int replications;
    bool settled;
    bool stopped_at_max;
    int judged;
};

void PrintTo(const decision_case& c, std::ostream* out) { *out << c.what; }

class point_decisions : public ::testing::TestWithParam<decision_case> {};

TEST_P(point_decisions, follow_the_complete_batches) {
    const decision_case& c = GetParam();
    const point_decision decision = decide_point(c.target, held(c.values));
    EXPECT_EQ(decision.replications, c.replications);
    EXPECT_EQ(decision.settled, c.settled);
    EXPECT_EQ(decision.stopped_at_max, c.stopped_at_max);
    EXPECT_EQ(decision.judged, c.judged);
}

// With min 5, max 7 and batch 4 the second round would end at 9 and is cut to 7: six stored values
// leave it open, seven close it and stop the point. A figure whose mean is 0, infinite or not a
// number is left out of the verdict, so such a point settles. A single value has a mean but no
// interval, which counts as not reached and sends the point on to max 8.
INSTANTIATE_TEST_SUITE_P(
    cases, point_decisions,
    ::testing::Values(
        decision_case{"nothing stored: the first round", target_of(0.01, 5, 20, 3), {}, 5, false, false, 0},
        decision_case{"first round incomplete", target_of(0.01, 5, 20, 3), {100, 101, absent, 100, 100}, 5, false,
                      false, 0},
        decision_case{"met at min", target_of(0.01, 5, 20, 3), tight, 5, true, false, 5},
        // 1..5: the half-width 1.963243 over the mean 3 is 0.654414.
        decision_case{"just within the target", target_of(0.6545, 5, 20, 3), loose, 5, true, false, 5},
        decision_case{"just above the target", target_of(0.6543, 5, 20, 3), loose, 8, false, false, 5},
        decision_case{"above the target: one batch more", target_of(0.005, 5, 20, 3), tight, 8, false, false, 5},
        decision_case{"a partial batch decides nothing", target_of(0.005, 5, 20, 3),
                      joined(tight, {100, absent, 100}), 8, false, false, 5},
        decision_case{"runs past a gap are not looked at", target_of(0.005, 5, 20, 3),
                      joined(tight, {absent, 100, 100, 100, 100, 100}), 8, false, false, 5},
        decision_case{"the last batch is cut at max", target_of(1e-9, 5, 7, 4), joined(tight, {100}), 7, false,
                      false, 5},
        decision_case{"stopped at max", target_of(1e-9, 5, 7, 4), joined(tight, {100, 100}), 7, true, true, 7},
        decision_case{"min equal to max", target_of(1e-9, 5, 5, 5), tight, 5, true, true, 5},
        decision_case{"a mean of 0 holds no point back", target_of(0.01, 5, 20, 3), {0, 0, 0, 0, 0}, 5, true, false, 5},
        decision_case{"a mean that is not a number holds no point back", target_of(0.01, 5, 20, 3),
                      {nan, nan, nan, nan, nan}, 5, true, false, 5},
        decision_case{"an infinite mean holds no point back", target_of(0.01, 5, 20, 3),
                      {1, 2, std::numeric_limits<double>::infinity(), 4, 5}, 5, true, false, 5},
        decision_case{"one value alone gives no interval: not reached", target_of(0.5, 5, 8, 3),
                      {nan, nan, 7, nan, nan, nan, nan, nan}, 8, true, true, 8}),
    testing::case_name());

TEST(point_decision, reports_the_precision_of_the_last_judged_batch) {
    const point_decision decision = decide_point(target_of(0.01, 5, 20, 3), held(tight));
    // 2.776445 * sqrt(0.5) / sqrt(5) / 100
    EXPECT_NEAR(decision.reached, 0.0087798, 1e-7);
    EXPECT_TRUE(decision.unjudged.empty());
    // Still short after the second batch: the precision shown is that of the batch judged last.
    const point_decision next = decide_point(target_of(0.001, 5, 20, 3), held(joined(tight, {100, absent, absent})));
    // Only one of replications 5 to 7 is stored, so the verdict on the first five stands.
    EXPECT_EQ(next.judged, 5);
    EXPECT_NEAR(next.reached, 0.0087798, 1e-7);
}

TEST(point_decision, every_named_figure_must_be_within_the_target) {
    // total_delay is tight, waiting_time loose: the loose one holds the point back.
    precision_target target{0.01, {figure::total_delay, figure::waiting_time}, 5, 20, 5};
    std::vector<replication_values> replications;
    // The values of a replication stand in the order of the target's figures, here total_delay and
    // then waiting_time.
    for (int i = 0; i < 5; ++i) replications.push_back({true, {*tight[i], *loose[i]}});
    const point_decision decision = decide_point(target, replications);
    EXPECT_EQ(decision.replications, 10);
    EXPECT_FALSE(decision.settled);
    EXPECT_NEAR(decision.reached, 1.9632 / 3, 1e-4) << "the worst of the figures";
}

TEST(point_decision, flags_the_figures_that_cannot_be_judged_and_judges_the_rest) {
    // waiting_time is 0 everywhere; total_delay decides alone.
    precision_target target{0.005, {figure::waiting_time, figure::total_delay}, 5, 20, 5};
    std::vector<replication_values> replications;
    for (int i = 0; i < 10; ++i) replications.push_back({true, {0, 100.0 + (i % 2 == 0 ? 0.1 : -0.1)}});
    const point_decision decision = decide_point(target, replications);
    // Ten are stored, yet the first five settle the point: 100.1 and 99.9 in turn have a
    // half-width of about 0.14% of the mean, under the 0.5% asked. The count wanted can be lower
    // than the count stored.
    EXPECT_EQ(decision.replications, 5);
    EXPECT_TRUE(decision.settled);
    EXPECT_EQ(decision.unjudged, (std::vector<figure>{figure::waiting_time}));
    // With nothing judgeable there is no precision to report.
    precision_target zero_only{0.005, {figure::waiting_time}, 5, 20, 5};
    const point_decision none = decide_point(zero_only, replications);
    EXPECT_TRUE(none.settled);
    EXPECT_TRUE(std::isnan(none.reached));
}

TEST(point_decision, counts_a_failed_run_as_stored_without_a_value) {
    std::vector<replication_values> replications = held(tight);
    replications.push_back({true, {nan}});  // replication 5 failed
    replications.push_back({true, {100}});
    replications.push_back({true, {100}});
    // An absent run in the same place would keep judged at 5; the failed one, stored with nan,
    // completes the batch of replications 5 to 7.
    const point_decision decision = decide_point(target_of(0.005, 5, 20, 3), replications);
    EXPECT_EQ(decision.judged, 8) << "the batch with the failed run is complete";
}

}  // namespace
}  // namespace resmac::study
