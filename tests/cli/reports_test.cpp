#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <cmath>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "../support/capture.hpp"
#include "../support/child_process.hpp"
#include "model/run/figures.hpp"
#include "model/run/simulation.hpp"

namespace resmac {
namespace {

using resmac::testing::read_file;
using resmac::testing::run_resmac;
using resmac::testing::split_words;

const std::vector<std::string> reference_cases{"moderate",    "unlimited",  "single-attempt", "wide-window",
                                               "uneven-rows", "saturated", "light-load"};

std::string reference(const std::string& name, const char* ending) {
    return read_file(std::string(RESMAC_REFERENCE_DIR) + "/" + name + ending);
}

class ReferenceReport : public ::testing::TestWithParam<std::string> {};

TEST_P(ReferenceReport, IsReproducedByteForByte) {
    const auto run = run_resmac(split_words(reference(GetParam(), ".args")));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, reference(GetParam(), ".out"));
}

INSTANTIATE_TEST_SUITE_P(Cases, ReferenceReport, ::testing::ValuesIn(reference_cases),
                         [](const auto& info) {
                             std::string name = info.param;
                             for (char& c : name)
                                 if (c == '-') c = '_';
                             return name;
                         });

TEST(ReferenceReport, RunsOnTwoThreadsAtOnceMatchSeparateProcesses) {
    std::array<resmac::testing::captured_run, 2> runs;
    std::thread a([&] { runs[0] = run_resmac(split_words(reference("moderate", ".args"))); });
    std::thread b([&] { runs[1] = run_resmac(split_words(reference("wide-window", ".args"))); });
    a.join();
    b.join();
    EXPECT_EQ(runs[0].out, reference("moderate", ".out"));
    EXPECT_EQ(runs[1].out, reference("wide-window", ".out"));
}

struct process_output {
    std::string out;
    int exit_status = -1;
};

process_output run_executable(const std::string& arguments) {
    std::vector<std::string> argv{RESMAC_EXECUTABLE};
    for (const std::string& word : split_words(arguments)) argv.push_back(word);
    const testing::child_result child = testing::run_child(argv);
    return {child.out, child.exit_code};
}

TEST(Executable, EchoesItsOwnNameAndExitsWithTheMainStatus) {
    const auto ok = run_executable(reference("single-attempt", ".args"));
    EXPECT_EQ(ok.exit_status, 0);
    const std::string expected = reference("single-attempt", ".out");
    const std::string after_echo = expected.substr(expected.find('\n', 1));
    const std::string echo_start = std::string("\n") + RESMAC_EXECUTABLE + " ";
    EXPECT_EQ(ok.out.compare(0, echo_start.size(), echo_start), 0) << ok.out.substr(0, 80);
    EXPECT_EQ(ok.out.substr(ok.out.find('\n', 1)), after_echo);

    EXPECT_EQ(run_executable("1 2 3").exit_status, 255);  // main returned -1
    // Runs whose clock would stop are refused, not left to run for ever.
    EXPECT_EQ(run_executable("8 3 5 20 4 6 10 1.5e308 -1 1 2").exit_status, 255);
    EXPECT_EQ(run_executable("8 3 5 20 4 6 10 200 -1 1 1e300").exit_status, 255);
}

// Identical samples can round E[x^2] - E[x]^2 just below zero; the spread is then 0.
TEST(Figures, RoundingBelowZeroGivesZeroSpreadAndNanStaysNan) {
    run_parameters p{1, 0, 1, 2, 1, 1, 1, 100.0, -1, 0.1, 0.2};
    mac_system s(p);
    const double x = 0.1;
    s.queues.users[1].success_count = 3;
    s.queues.users[1].service_time_sum = x + x + x;
    s.queues.users[1].service_time_sq_sum = x * x + x * x + x * x;
    s.queues.users[1].total_delay_sum = s.queues.users[1].service_time_sum;
    s.queues.users[1].total_delay_sq_sum = s.queues.users[1].service_time_sq_sum;
    s.queues.users[1].waiting_time_sum = s.queues.users[1].service_time_sum;
    s.queues.users[1].waiting_time_sq_sum = s.queues.users[1].service_time_sq_sum;
    const double mean = s.queues.users[1].service_time_sum / 3;
    ASSERT_LT(s.queues.users[1].service_time_sq_sum / 3 - mean * mean, 0.0) << "the fixture must round below zero";
    // User 2 has no samples at all: 0/0 stays not-a-number in every spread.
    const run_results r = collect_results(s, p, 0);
    EXPECT_TRUE(std::isnan(r.value(figure::service_time_sd)));
    EXPECT_TRUE(std::isnan(r.value(figure::waiting_time_var)));

    s.queues.users[2].success_count = 1;
    s.queues.users[2].service_time_sum = s.queues.users[2].total_delay_sum = s.queues.users[2].waiting_time_sum = 0.5;
    s.queues.users[2].service_time_sq_sum = s.queues.users[2].total_delay_sq_sum = s.queues.users[2].waiting_time_sq_sum = 0.25;
    const run_results both = collect_results(s, p, 0);
    EXPECT_EQ(both.value(figure::service_time_sd), 0.0);
    EXPECT_EQ(both.value(figure::waiting_time_var), 0.0);
    EXPECT_EQ(both.value(figure::total_delay_var), 0.0);
}

// The pass over the users takes two short cuts: a user whose record was
// never written adds the terms of a record of zeros, worked out once; and the
// attempts above the highest one ever written get the sum of the first such
// attempt. Writing zeros into every record and the last attempt's cells takes
// the long way; both must give the same bits, not-a-number included. Rows
// numbered by user take the short cut only past the highest user written
// (users 2 and 3 below it read their zeros), and give the same bits too.
TEST(Figures, UsersAndAttemptsNeverWrittenAddWhatTheirZerosWould) {
    const run_parameters p{8, 2, 6, 5, 4, 2, 3, 100.0, -1, 0.1, 0.2};
    auto fill = [](mac_system& s) {
        user_state& one = s.queues.users[1];
        one.success_count = 2, one.request_count = 3, one.uncollided_count = 2, one.arrival_count = 3;
        one.total_delay_sum = 0.25, one.service_time_sum = 0.5, one.busy_queue_time = 0.05;
        s.attempt_stats.attempts(1, 1) = {.sent = 2, .delivered = 1};
        s.attempt_stats.attempts(1, 2) = {.sent = 1, .delivered = 1};
        s.queues.users[3].request_count = 1;  // a request, nothing delivered: 0/0 per attempt
        s.attempt_stats.attempts(3, 1).sent = 1;
        s.queues.users[4].arrival_count = 1;  // a record but no attempt cells
    };
    mac_system short_cuts(p, backoff_rule(p), row_numbering::by_first_use), long_way(p);
    mac_system numbered_by_user(p, backoff_rule(p), row_numbering::by_id);
    fill(short_cuts);
    fill(long_way);
    fill(numbered_by_user);
    for (int u = 1; u <= p.num_users; ++u) {
        long_way.queues.users[u].overflow_count += 0;
        long_way.attempt_stats.attempts(u, 6).sent += 0;
    }
    ASSERT_EQ(short_cuts.attempt_stats.attempts.highest_written(), 2);
    ASSERT_FALSE(short_cuts.queues.users.has_record(2));
    ASSERT_TRUE(numbered_by_user.queues.users.has_record(2));
    ASSERT_FALSE(numbered_by_user.queues.users.has_record(5));
    ASSERT_EQ(long_way.attempt_stats.attempts.highest_written(), 6);

    const run_results a = collect_results(short_cuts, p, 0), b = collect_results(long_way, p, 0);
    const run_results c = collect_results(numbered_by_user, p, 0);
    auto bits = [](const std::vector<double>& v) {
        std::vector<std::uint64_t> out;
        for (double x : v) out.push_back(std::bit_cast<std::uint64_t>(x));
        return out;
    };
    EXPECT_EQ(bits({a.figures.begin(), a.figures.end()}), bits({b.figures.begin(), b.figures.end()}));
    EXPECT_EQ(std::bit_cast<std::uint64_t>(a.max_attempt_loss_prob), std::bit_cast<std::uint64_t>(b.max_attempt_loss_prob));
    EXPECT_EQ(bits(a.success_by_attempt), bits(b.success_by_attempt));
    EXPECT_EQ(bits(a.attempt_share), bits(b.attempt_share));
    EXPECT_EQ(bits({c.figures.begin(), c.figures.end()}), bits({b.figures.begin(), b.figures.end()}));
    EXPECT_EQ(std::bit_cast<std::uint64_t>(c.max_attempt_loss_prob), std::bit_cast<std::uint64_t>(b.max_attempt_loss_prob));
    EXPECT_EQ(bits(c.success_by_attempt), bits(b.success_by_attempt));
    EXPECT_EQ(bits(c.attempt_share), bits(b.attempt_share));
    ASSERT_EQ(a.attempt_share.size(), 6u);
    EXPECT_TRUE(std::isnan(a.attempt_share[5])) << "users 2 and 5 sent nothing: 0/0";
}

// Number of slots holding exactly one request when n requests pick uniformly
// among m slots, by enumerating all m^n choices.
std::vector<double> singleton_law(int n, int m) {
    std::vector<double> law(static_cast<std::size_t>(std::min(n, m)) + 1, 0.0);
    std::vector<int> choice(static_cast<std::size_t>(n), 0);
    const double total = std::pow(m, n);
    for (long code = 0; code < static_cast<long>(total); ++code) {
        std::vector<int> occupancy(static_cast<std::size_t>(m), 0);
        for (long c = code, i = 0; i < n; ++i, c /= m) ++occupancy[c % m];
        int singles = 0;
        for (int o : occupancy) singles += o == 1;
        law[singles] += 1.0 / total;
    }
    return law;
}

TEST(Model, SaturatedSingleAttemptFramesFollowTheSlotOccupancyLaw) {
    // R = 1 and W_0 = m: every user sends once per frame into a uniform slot of
    // the current frame, and buffers never empty at 5 arrivals per frame.
    const int N = 6, m = 4;
    const run_parameters p{m, 0, 1, N, m, 2, 5, 5000.0, -11, 0.1, 5.1};
    const run_results r = simulate(p);
    const double frames = 5000;
    const auto law = singleton_law(N, m);
    ASSERT_EQ(r.uncollided_distribution.size(), law.size());
    double mean = 0;
    for (std::size_t i = 0; i < law.size(); ++i) {
        const double sigma = std::sqrt(law[i] * (1 - law[i]) / frames);
        EXPECT_NEAR(r.uncollided_distribution[i], law[i], 5 * sigma + 1e-12) << "Q[" << i << "]";
        mean += i * r.uncollided_distribution[i];
    }
    EXPECT_NEAR(mean, N * std::pow(1 - 1.0 / m, N - 1), 0.05);
    // A request is uncollided when the other N - 1 avoid its slot.
    EXPECT_NEAR(r.value(figure::contention_prob), 1 - std::pow(1 - 1.0 / m, N - 1), 0.02);
    EXPECT_NEAR(r.value(figure::queue_utilization), 1.0, 1e-3);
}

}  // namespace
}  // namespace resmac
