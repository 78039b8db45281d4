#include "toolkit/teletraffic.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <iostream>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace resmac {
namespace {

// Published Erlang B table entries: traffic A in erlangs that n servers carry
// at blocking B, the traffic rounded as the tables print it.
struct table_entry {
    double A;
    int n;
    double B;
};

const table_entry erlang_b_table[] = {
    {4.46, 10, 0.01}, {5.08, 10, 0.02}, {6.22, 10, 0.05}, {3.09, 10, 0.001},
    {12.03, 20, 0.01}, {20.34, 30, 0.01}, {37.90, 50, 0.01}, {84.06, 100, 0.01},
};

void PrintTo(const table_entry& e, std::ostream* os) { *os << "A=" << e.A << " n=" << e.n << " B=" << e.B; }

class ErlangBTable : public ::testing::TestWithParam<table_entry> {};

TEST_P(ErlangBTable, BlockingMatchesTheTable) {
    const table_entry entry = GetParam();
    EXPECT_NEAR(Erlang_B(entry.A, entry.n), entry.B, 0.005 * entry.B);
}

// The iteration stops on the relative change of its estimates, so it ends a
// little short of the exact traffic; never above it.
TEST_P(ErlangBTable, TrafficForTheBlockingMatchesTheTable) {
    const table_entry entry = GetParam();
    const double traffic = Erlang_B_traffic(entry.n, entry.B);
    EXPECT_NEAR(traffic, entry.A, 0.003 * entry.A);
    EXPECT_LT(Erlang_B(traffic, entry.n), entry.B);
}

// The tables round the traffic, so its blocking lies within 0.5 % of B; with
// 1 % of room the table's server count is the first that qualifies.
TEST_P(ErlangBTable, ServersForTheBlockingMatchTheTable) {
    const table_entry entry = GetParam();
    EXPECT_EQ(inverse_Erlang_B(entry.A, entry.B * 1.01), entry.n);
}

INSTANTIATE_TEST_SUITE_P(Published, ErlangBTable, ::testing::ValuesIn(erlang_b_table));

TEST(ErlangB, SmallCasesAndBoundaries) {
    EXPECT_NEAR(Erlang_B(10.0, 10), 0.2146, 0.00005);
    EXPECT_DOUBLE_EQ(Erlang_B(1.0, 1), 0.5);
    EXPECT_DOUBLE_EQ(Erlang_B(2.0, 2), 0.4);
    EXPECT_EQ(Erlang_B(7.5, 0), 1.0);
    EXPECT_EQ(Erlang_B(0.0, 0), 1.0);
    EXPECT_EQ(Erlang_B(0.0, 3), 0.0);
}

TEST(ErlangBTraffic, OneServerAtHalfBlockingIsOneErlangAfterOneStep) {
    EXPECT_EQ(Erlang_B_traffic(1, 0.5), 1.0);
}

// From 1.0 the estimates for two servers at 0.4 run 1.99955 and then 1.99973:
// the step from the first one changes it by less than the tolerance, so the
// first one is the answer, not the exact 2 and not the last estimate formed.
TEST(ErlangBTraffic, ReturnsTheEstimateTheLastStepStartedFrom) {
    EXPECT_NEAR(Erlang_B_traffic(2, 0.4), 1.9995533, 1e-7);
}

// The iteration as first written: n! and the series as plain doubles, which
// overflow for many servers or much traffic. Where it stays finite, the
// toolkit must give exactly its result.
double plain_erlang_b_traffic(int n, double B) {
    double n_factorial = 1.0;
    for (int i = 1; i <= n; ++i) n_factorial = static_cast<double>(i) * n_factorial;
    double previous = 2.0;
    double current = 1.0;
    while (std::fabs(current - previous) / previous > 0.0001) {
        previous = current;
        double term = 1.0, sum = 1.0;
        for (int i = 1; i <= n; ++i) {
            term = term * (previous / i);
            sum = sum + term;
        }
        current = std::pow((B * sum) * n_factorial, 1.0 / n);
    }
    return previous;
}

const double blocking_grid[] = {1e-300, 1e-12, 1e-6, 0.001, 0.01, 0.02, 0.05, 0.1, 0.2, 0.3, 0.4, 0.5,
                                0.6, 0.7, 0.8, 0.9, 0.95, 0.99, 0.999, 0.9999};

TEST(ErlangBTraffic, IdenticalToThePlainIterationWhereverThatIsFinite) {
    int finite_cases = 0;
    for (int n = 1; n <= 170; ++n)
        for (double B : blocking_grid) {
            const double plain = plain_erlang_b_traffic(n, B);
            if (!std::isfinite(plain)) continue;
            ++finite_cases;
            const double traffic = Erlang_B_traffic(n, B);
            ASSERT_EQ(std::bit_cast<std::uint64_t>(traffic), std::bit_cast<std::uint64_t>(plain))
                << "n=" << n << " B=" << B << ": " << traffic << " against " << plain;
        }
    EXPECT_GT(finite_cases, 1000);  // the grid reaches where the plain form holds
}

// Where the plain iteration overflows, the answer is still the iteration's:
// finite, and below the exact traffic by a share that grows slowly with the
// servers. Up to 170 servers the cases are ones the plain form cannot reach.
TEST(ErlangBTraffic, FiniteWherePlainProductsOverflow) {
    struct overflow_case {
        int n;
        double B;
        double exact;       // the traffic whose Erlang B blocking is B (0: not checked)
        double shortfall;   // largest relative distance below it
    };
    for (const overflow_case c : {overflow_case{147, 0.01, 0, 0}, overflow_case{150, 0.01, 131.5756, 0.001},
                                  overflow_case{129, 0.5, 0, 0}, overflow_case{170, 0.5, 0, 0},
                                  overflow_case{100, 0.99, 0, 0}, overflow_case{1000, 0.01, 971.2041, 0.003},
                                  overflow_case{1000000, 0.01, 1010001.96, 0.025}}) {
        SCOPED_TRACE("n=" + std::to_string(c.n) + " B=" + std::to_string(c.B));
        if (c.n <= 170) {
            EXPECT_FALSE(std::isfinite(plain_erlang_b_traffic(c.n, c.B)));
        }
        const double traffic = Erlang_B_traffic(c.n, c.B);
        ASSERT_TRUE(std::isfinite(traffic));
        EXPECT_LT(Erlang_B(traffic, c.n), c.B);
        if (c.exact > 0) {
            EXPECT_LT(traffic, c.exact);
            EXPECT_GT(traffic, c.exact * (1 - c.shortfall));
        }
    }
    EXPECT_NEAR(Erlang_B_traffic(150, 0.01), 131.477, 0.001);
}

// The root of Erlang B: the blocking at the traffic found is B to within a
// few units of the last place, and where the root lies above the iteration's
// start the iteration's estimate lies below it.
TEST(ExactErlangBTraffic, BlockingAtTheRootIsTheTarget) {
    struct exact_case {
        int n;
        double B;
        double traffic;  // 0: not checked beyond the blocking
    };
    for (const exact_case c : {exact_case{10, 0.01, 4.46118}, exact_case{100, 0.01, 84.0642},
                               exact_case{1, 0.9999, 9999}, exact_case{1, 0.5, 1}, exact_case{2, 0.4, 2},
                               exact_case{150, 0.01, 131.5756}, exact_case{1000, 0.2, 0},
                               exact_case{5, 1e-12, 0}, exact_case{1000000, 0.01, 1010001.96}}) {
        SCOPED_TRACE("n=" + std::to_string(c.n) + " B=" + std::to_string(c.B));
        const double traffic = exact_Erlang_B_traffic(c.n, c.B);
        EXPECT_NEAR(Erlang_B(traffic, c.n), c.B, 1e-13 * c.B);
        if (c.traffic > 0) {
            EXPECT_NEAR(traffic, c.traffic, 5e-6 * c.traffic);
        }
        if (c.n <= 1000 && traffic > 1) {  // from its start at 1 the iteration climbs to the root
            EXPECT_LE(Erlang_B_traffic(c.n, c.B), traffic * (1 + 1e-12));
        }
    }
}

TEST(InverseErlangB, CountsFromZeroServers) {
    EXPECT_EQ(inverse_Erlang_B(2.0, 0.1), 4);
    EXPECT_EQ(inverse_Erlang_B(2.0, 1.0), 0);
    EXPECT_EQ(inverse_Erlang_B(2.0, 1.5), 0);
    EXPECT_EQ(inverse_Erlang_B(0.0, 0.9), 1);
}

// Ten erlangs on ten servers block 0.21458: asking for exactly that much or a
// hair less must move to the next server, and no further.
TEST(InverseErlangB, StopsAtTheFirstCountWithinTheBlocking) {
    EXPECT_EQ(inverse_Erlang_B(10.0, 0.2146), 10);
    EXPECT_EQ(inverse_Erlang_B(10.0, 0.2145), 11);
}

TEST(InverseErlangB, ZeroBlockingEndsWhenTheRecursionUnderflows) {
    const int servers = inverse_Erlang_B(1.0, 0.0);
    EXPECT_GT(servers, 170);
    EXPECT_LT(servers, 200);
}

struct engset_case {
    double a;
    int S;
    int n;
    double expected;
};

void PrintTo(const engset_case& c, std::ostream* os) { *os << "a=" << c.a << " S=" << c.S << " n=" << c.n; }

class EngsetBlocking : public ::testing::TestWithParam<engset_case> {};

TEST_P(EngsetBlocking, MatchesTheTimeCongestionOfOneSourceFewer) {
    const engset_case c = GetParam();
    EXPECT_NEAR(Engset_blocking(c.a, c.S, c.n), c.expected, 1e-12);
}

// Expected values from the closed form C(S-1, n) a^n / sum over i <= n of
// C(S-1, i) a^i; with no more sources than servers nothing is blocked.
INSTANTIATE_TEST_SUITE_P(Cases, EngsetBlocking,
                         ::testing::Values(engset_case{1.0, 2, 1, 0.5}, engset_case{0.5, 4, 2, 0.230769230769231},
                                           engset_case{0.1, 20, 5, 0.0191159450786470},
                                           engset_case{0.2, 10, 3, 0.136807817589577},
                                           engset_case{3.0, 7, 0, 1.0}, engset_case{3.0, 3, 3, 0.0},
                                           engset_case{3.0, 2, 5, 0.0}));

struct converge_case {
    const char* what;
    std::vector<double> reference;
    std::vector<double> candidate;
    int last;
    double tolerance;
    int converged;
};

// Each element within `tolerance` of the reference, relative to it, up to the last index.
TEST(Converge, ComparesEachElementRelativeToTheReferenceUpToTheLastIndex) {
    const double above_three = std::nextafter(3.0, 4.0);
    for (const converge_case& c : {
             converge_case{"every element within", {100.0, -50.0, 2.0}, {100.9, -50.4, 2.0}, 2, 0.01, 1},
             converge_case{"one above", {100.0, -50.0, 2.0}, {101.1, -50.0, 2.0}, 2, 0.01, 0},
             converge_case{"one below a negative reference", {100.0, -50.0, 2.0}, {100.0, -50.6, 2.0}, 2, 0.01, 0},
             converge_case{"a difference past the last index", {1.0, 1.0}, {1.0, 5.0}, 0, 0.01, 1},
             converge_case{"a difference at the last index", {1.0, 1.0}, {1.0, 5.0}, 1, 0.01, 0},
             converge_case{"no index at all", {1.0, 1.0}, {1.0, 5.0}, -1, 0.01, 1},
             converge_case{"equal at zero tolerance", {3.0}, {3.0}, 0, 0.0, 1},
             converge_case{"one step apart at zero tolerance", {3.0}, {above_three}, 0, 0.0, 0},
             converge_case{"two zeros", {0.0}, {0.0}, 0, 0.0, 1},
         })
        EXPECT_EQ(converge(c.reference.data(), c.candidate.data(), c.last, c.tolerance), c.converged) << c.what;
}

TEST(ConfidenceInterval, SixSamples) {
    const double samples[] = {1, 2, 3, 4, 5, 6};
    double out[3];
    calculate_confidence_interval(samples, out);
    EXPECT_EQ(out[0], 3.5);
    EXPECT_NEAR(out[1], 1.53713, 5e-6);
    EXPECT_NEAR(out[2], 5.46287, 5e-6);
}

// The interval as first written, on plain doubles.
void plain_confidence_interval(const double* x, double* out) {
    double sum = 0.0;
    for (int i = 0; i < 6; ++i) sum += x[i];
    out[0] = sum / 6.0;
    double squares = 0.0;
    for (int i = 0; i < 6; ++i) squares += std::pow(x[i] - out[0], 2.0);
    const double h = (2.57 * std::pow(squares / 5.0, 0.5)) / std::pow(6.0, 0.5);
    out[1] = out[0] - h;
    out[2] = out[0] + h;
}

TEST(ConfidenceInterval, IdenticalToThePlainFormWhereverThatIsFinite) {
    std::mt19937_64 draw(12345);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    for (double magnitude : {1e-100, 1e-20, 1.0, 3.0, 1e10, 1e100, 1e150, 1e153}) {
        for (int trial = 0; trial < 200; ++trial) {
            double samples[6], out[3], plain[3];
            for (double& x : samples) x = magnitude * unit(draw);
            plain_confidence_interval(samples, plain);
            calculate_confidence_interval(samples, out);
            for (int i = 0; i < 3; ++i)
                ASSERT_EQ(std::bit_cast<std::uint64_t>(out[i]), std::bit_cast<std::uint64_t>(plain[i]))
                    << "magnitude " << magnitude << " result " << i;
        }
    }
}

// Squares of samples beyond about 1e154 overflow, and a sum of large samples
// too; the interval itself is finite and scales with the samples.
TEST(ConfidenceInterval, FiniteWhereSquaresOrTheSumOverflow) {
    const double unit[][6] = {{2, 0, 0, 0, 0, 0}, {1, 2, 3, 4, 5, 6}, {1, -1, 0, 0, 0, 0}, {1, 1, 1, 1, 1, 1}};
    for (double scale : {1e154, 1e200, 1e307}) {
        for (const auto& pattern : unit) {
            double samples[6], out[3], reference[3];
            for (int i = 0; i < 6; ++i) samples[i] = pattern[i] * scale;
            calculate_confidence_interval(samples, out);
            calculate_confidence_interval(pattern, reference);
            for (int i = 0; i < 3; ++i) {
                ASSERT_TRUE(std::isfinite(out[i])) << "scale " << scale;
                EXPECT_NEAR(out[i] / scale, reference[i], 1e-14 * std::max(1.0, std::fabs(reference[i])));
            }
        }
    }
}

// Squares of deviations below about 1e-154 lose their digits and then vanish,
// which left an interval of width 0; the interval scales with the samples.
TEST(ConfidenceInterval, FullWidthWhereTheSquaresUnderflow) {
    const double unit[][6] = {{2, 0, 0, 0, 0, 0}, {1, 2, 3, 4, 5, 6}, {1, -1, 0, 0, 0, 0}};
    for (double scale : {1e-160, 1e-200, 1e-300}) {
        for (const auto& pattern : unit) {
            double samples[6], out[3], reference[3];
            for (int i = 0; i < 6; ++i) samples[i] = pattern[i] * scale;
            calculate_confidence_interval(samples, out);
            calculate_confidence_interval(pattern, reference);
            for (int i = 0; i < 3; ++i)
                EXPECT_NEAR(out[i] / scale, reference[i], 1e-14 * std::max(1.0, std::fabs(reference[i])))
                    << "scale " << scale;
        }
    }
}

TEST(ConfidenceInterval, EqualSamplesGiveAPoint) {
    const double samples[] = {-2.25, -2.25, -2.25, -2.25, -2.25, -2.25};
    double out[3];
    calculate_confidence_interval(samples, out);
    EXPECT_EQ(out[0], -2.25);
    EXPECT_EQ(out[1], -2.25);
    EXPECT_EQ(out[2], -2.25);
}

// The formulas write their argument errors to standard output; death tests
// see only standard error, so the child sends one to the other first.
struct argument_error_case {
    std::string name;
    std::function<void()> call;
    std::string output;
};

void with_stdout_on_stderr(const std::function<void()>& call) {
    std::cout.flush();
    dup2(STDERR_FILENO, STDOUT_FILENO);
    call();
}

void PrintTo(const argument_error_case& c, std::ostream* os) { *os << c.name; }

class ArgumentError : public ::testing::TestWithParam<argument_error_case> {};

TEST_P(ArgumentError, PrintsItsLinesAndExitsWithStatusOne) {
    EXPECT_EXIT(with_stdout_on_stderr(GetParam().call), ::testing::ExitedWithCode(1),
                ::testing::Eq(GetParam().output));
}

const std::string engset_error = "Error in Engset_blocking(): input parameters cannot be negative\n";
const std::string erlang_b_error = "Error in Erlang_B(): input parameters cannot be negative\n";
const std::string inverse_heading = "An error has occured in function inverse_Erlang_B()\n";
const std::string inverse_traffic_error = inverse_heading + "Error: offered traffic cannot be negative\n";
const std::string inverse_blocking_error = inverse_heading + "Error: blocking probability cannot be negative\n";

INSTANTIATE_TEST_SUITE_P(
    Formulas, ArgumentError,
    ::testing::Values(
        argument_error_case{"EngsetNegativeTraffic", [] { Engset_blocking(-0.1, 4, 2); }, engset_error},
        argument_error_case{"EngsetNegativeSources", [] { Engset_blocking(0.1, -4, 2); }, engset_error},
        argument_error_case{"EngsetNegativeServers", [] { Engset_blocking(0.1, 4, -2); }, engset_error},
        argument_error_case{"ErlangBNegativeTraffic", [] { Erlang_B(-1.0, 2); }, erlang_b_error},
        argument_error_case{"ErlangBNegativeServers", [] { Erlang_B(1.0, -2); }, erlang_b_error},
        argument_error_case{"InverseNegativeTraffic", [] { inverse_Erlang_B(-1.0, 0.1); }, inverse_traffic_error},
        argument_error_case{"InverseNegativeBlocking", [] { inverse_Erlang_B(1.0, -0.1); }, inverse_blocking_error},
        // The traffic is checked first, and the blocking then no more.
        argument_error_case{"InverseBothNegative", [] { inverse_Erlang_B(-1.0, -0.1); }, inverse_traffic_error}),
    [](const ::testing::TestParamInfo<argument_error_case>& info) { return info.param.name; });

}  // namespace
}  // namespace resmac
