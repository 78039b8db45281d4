/*
 * Runs whole command lines through run_resmac and compares the status, standard output and error
 * text with exact expectations. One table holds lines that must be refused with a single message
 * and -1, another holds lines that must be echoed as typed and then simulated. Separate tests take
 * what the tables do not suit: control characters inside an argument, tables too large for memory,
 * and runs too long to carry out, for which parse_arguments is called alone. The last test checks
 * to_int32 directly, since the integer arguments depend on its rules for trailing text and range.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <initializer_list>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "../support/capture.hpp"
#include "cli/conversion.hpp"

namespace resmac {
namespace {

using resmac::testing::run_resmac;
using resmac::testing::split_words;

// Compared in full by the cases with ten and twelve arguments, so each blank, line break and
// spelling here must match the program's own text exactly.
const std::string usage =
    "Usage: resmac W_0 r R N-user m-request-slot k-data-slot buffer_size arrival_rate seed transient-time "
    "simulation-time \n"
    "W_0 --  the initial window size\n"
    "r --  truncation number, from the rth re-attempt, w=W_max= 2^r \n"
    "R -- maximum attempt allowed.  For setting R=infinity, input 100\n"
    "N-user -- number of users in the system\n"
    "m-request-slot -- number of slots in a request subframe\n"
    "k-data-slot -- number of slots in a data subframe\n"
    "buffer_size -- buffer size of an SS\n"
    "arrival_rate -- number of packet arrival per second at each node \n"
    "seed -- seed number for the simulation , must be a negative integer\n"
    "trasient-time -- in the unit of second\n"
    "simulation-time  -- in the unit of second\n";

// Expected on standard output, not on the error stream, and ahead of the echo or of any later
// refusal. The tables below show it for R = 100 as well as 150 and 250, while 99 gives none.
const std::string notice =
    "the input value for max_attempt is larger than 100, it is assumed that there is no limit on maximum attempt \n";

// Filled by position in the table below, so the order of the fields matters.
struct refusal_case {
    // Becomes the last part of the test's name, where googletest accepts only letters, digits and
    // underscores and wants no duplicates in the list.
    const char* name;
    // The words after the program name only; a case needing a blank or line break inside one
    // argument cannot be written this way.
    const char* arguments;
    // The whole error output, final line break included.
    std::string err;
    std::string out;  // the no-limit notice, where R asks for it
    // Without this, googletest would print a failing case as raw bytes instead of the command line
    // that caused it.
    friend std::ostream& operator<<(std::ostream& o, const refusal_case& c) { return o << c.arguments; }
};

// Needs no state of its own. The table's tests run as CommandLines/Refusals, so the plain tests
// named Refusals further down form a separate suite and do not clash with this class.
class Refusals : public ::testing::TestWithParam<refusal_case> {};

// All three checks are EXPECTs, so a failing case shows its error text, its output and its status
// together. The -1 is the function's return value; a shell would see it as 255.
TEST_P(Refusals, WriteExactlyTheirLineAndReturnMinusOne) {
    const refusal_case& c = GetParam();
    const auto run = run_resmac(split_words(c.arguments));
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.status, -1);
}

// Most lines spoil one argument of a valid line, and several sit right at a limit. W_0 = 2 with r
// = 30 gives 2^31, one more than an int holds; 2 * 2^1 = 4 is less than 5 request slots; 10 and 26
// slots are refused while 9 and 26 are accepted further down. A rate of 1e12 means gaps of 1e-12
// s, below 2 * 2^-40 = 1.8e-12, and 1.1e9 * 2^-40 is just over the 0.001 s frame step.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, Refusals,
    ::testing::Values(
        refusal_case{"ten_arguments", "8 3 5 20 4 6 10 200 -1 1", usage, ""},
        refusal_case{"twelve_arguments", "8 3 5 20 4 6 10 200 -1 1 4 5", usage, ""},
        refusal_case{"window_zero", "0 3 5 20 4 6 10 200 -1 1 4", "Invalid input for initial window :0\n", ""},
        refusal_case{"window_too_many_digits", "99999999999 3 5 20 4 6 10 200 -1 1 4",
                     "Invalid input for initial window :99999999999\n", ""},
        refusal_case{"truncation_negative", "8 -1 5 20 4 6 10 200 -1 1 4",
                     "Invalid input for truncation_number :-1\n", ""},
        refusal_case{"window_overflows_int", "2 30 5 20 4 6 10 200 -1 1 4",
                     "Invalid input for truncation_number (W_0 * 2^r is too large):30\n", ""},
        refusal_case{"attempts_zero", "8 3 0 20 4 6 10 200 -1 1 4", "Invalid input for max-attempt :0\n", ""},
        refusal_case{"notice_then_users_zero", "8 3 150 0 4 6 10 200 -1 1 4",
                     "Invalid input for total number of users:0\n", notice},
        refusal_case{"users_below_int_range", "8 3 5 -3000000000 4 6 10 200 -1 1 4",
                     "Invalid input for total number of users:-3000000000\n", ""},
        refusal_case{"request_slots_zero", "8 3 5 20 0 6 10 200 -1 1 4",
                     "Invalid input for number of request slots:0\n", ""},
        refusal_case{"window_smaller_than_slots", "2 1 5 20 5 6 10 200 -1 1 4",
                     "Invalid input for number of request slots (more than W_0 * 2^r):5\n", ""},
        refusal_case{"data_slots_zero", "8 3 5 20 4 0 10 200 -1 1 4",
                     "Invalid input for number of data slots:0\n", ""},
        refusal_case{"subframes_fill_the_frame", "32 0 5 20 25 25 10 200 -1 1 4",
                     "Invalid input for number of data slots (the subframes do not fit in a frame):25\n", ""},
        refusal_case{"subframes_overflow_the_frame", "32 0 5 20 10 26 10 200 -1 1 4",
                     "Invalid input for number of data slots (the subframes do not fit in a frame):26\n", ""},
        refusal_case{"buffer_zero", "8 3 5 20 4 6 0 200 -1 1 4", "Invalid input for buffer size:0\n", ""},
        refusal_case{"rate_zero", "8 3 5 20 4 6 10 0 -1 1 4", "Invalid input for arrival rate :0\n", ""},
        refusal_case{"rate_negative", "8 3 5 20 4 6 10 -2.5 -1 1 4", "Invalid input for arrival rate :-2.5\n", ""},
        refusal_case{"rate_nan", "8 3 5 20 4 6 10 nan -1 1 4", "Invalid input for arrival rate :nan\n", ""},
        refusal_case{"rate_overflows", "8 3 5 20 4 6 10 1e999 -1 1 4", "Invalid input for arrival rate :inf\n", ""},
        refusal_case{"seed_zero", "8 3 5 20 4 6 10 200 0 1 4", "Seed must be a negative number\n", ""},
        refusal_case{"seed_positive", "8 3 5 20 4 6 10 200 5 1 4", "Seed must be a negative number\n", ""},
        refusal_case{"seed_too_many_digits", "8 3 5 20 4 6 10 200 -99999999999 1 4",
                     "Seed must be a negative number\n", ""},
        refusal_case{"transient_zero", "8 3 5 20 4 6 10 200 -1 0 4", "Invalid input for transient time :0\n", ""},
        refusal_case{"transient_infinite", "8 3 5 20 4 6 10 200 -1 inf 4",
                     "Invalid input for transient time :inf\n", ""},
        refusal_case{"simulation_equal_to_transient", "8 3 5 20 4 6 10 200 -1 1 1",
                     "simulation time cannot be smaller than transient time!\n", ""},
        refusal_case{"simulation_nan", "8 3 5 20 4 6 10 200 -1 1 nan",
                     "simulation time cannot be smaller than transient time!\n", ""},
        refusal_case{"simulation_infinite", "8 3 5 20 4 6 10 200 -1 1 inf",
                     "simulation time cannot be smaller than transient time!\n", ""},
        // Steps the clock cannot carry near the end of the run: the run would never end.
        refusal_case{"arrival_gap_below_the_clock", "8 3 5 20 4 6 10 1.5e308 -1 1 2",
                     "Invalid input for arrival rate (1/arrival_rate is below 2^-40 of the simulation time):"
                     "1.5e+308\n",
                     ""},
        refusal_case{"arrival_gap_just_below_the_clock", "8 3 5 20 4 6 10 1e12 -1 1 2",
                     "Invalid input for arrival rate (1/arrival_rate is below 2^-40 of the simulation time):"
                     "1e+12\n",
                     ""},
        refusal_case{"frame_step_below_the_clock", "8 3 5 20 4 6 10 200 -1 1 1e300",
                     "Invalid input for simulation time (the 1 ms frame step is below 2^-40 of it):1e+300\n", ""},
        refusal_case{"frame_step_just_below_the_clock", "8 3 5 20 4 6 10 200 -1 1 1.1e9",
                     "Invalid input for simulation time (the 1 ms frame step is below 2^-40 of it):1.1e+09\n", ""},
        refusal_case{"notice_then_arrival_gap", "8 3 100 20 4 6 10 1e300 -1 1 2",
                     "Invalid input for arrival rate (1/arrival_rate is below 2^-40 of the simulation time):"
                     "1e+300\n",
                     notice},
        // The first rejection wins: nothing after it is converted or tested.
        refusal_case{"first_rejection_wins", "0 -1 0 0 0 0 0 0 0 0 0", "Invalid input for initial window :0\n", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Arguments with control characters, from a fuzz of the command line. The
// classic conversion would stop at the character and accept the number before
// it, and the echo would carry the rest into the report; each is refused with
// the argument's own line, its control characters escaped.
TEST(Refusals, ArgumentsWithControlCharactersOnOneLine) {
    struct control_case {
        std::size_t position;  // from 0, among the eleven arguments
        const char* text;
        const char* err;
    };
    // Split first and altered afterwards, so a tab or line break put into one argument stays
    // inside it instead of separating words.
    const std::vector<std::string> good = split_words("8 3 5 20 4 6 10 200 -1 1 2");
    // Positions 0, 3, 6, 7 and 8 are the window, users, buffer size, rate and seed. In the
    // expected texts a doubled backslash stands for one printed backslash, so the line break in
    // the first case must come out as the two characters \n. The seed's message never repeats the
    // argument, so nothing there needs escaping.
    for (const control_case& c : std::initializer_list<control_case>{
             {0, "99999999999\nX", "Invalid input for initial window :99999999999\\nX\n"},
             {3, "8\nmean blocking prob=", "Invalid input for total number of users:8\\nmean blocking prob=\n"},
             {0, "\t8", "Invalid input for initial window :\\t8\n"},
             {7, "200\r", "Invalid input for arrival rate :200\\r\n"},
             {6, "10\x1b[2J", "Invalid input for buffer size:10\\x1b[2J\n"},
             {8, "-1\n", "Seed must be a negative number\n"}}) {
        // A fresh copy each time keeps one case's bad argument from reaching the next, where it
        // could be refused first.
        std::vector<std::string> arguments = good;
        arguments[c.position] = c.text;
        const auto run = run_resmac(arguments);
        EXPECT_EQ(run.status, -1) << c.err;
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(run.out, "") << c.err;
    }
}

// These values pass the earlier checks: 1024 * 2^20 = 2^30 still fits an int, and R = 100 only
// adds the notice. What remains to refuse them is the memory they need.
TEST(Refusals, TablesTooLargeForMemoryAreRefusedBeforeTheRun) {
    const auto run = run_resmac(split_words("1024 20 100 10 1 1 5 100 -1 1 2"));
    EXPECT_EQ(run.status, -1);
    EXPECT_EQ(run.out, notice);
    // Searching backwards from position 0 can only match at the very start, so this tests the
    // prefix. The amount that follows is left open.
    EXPECT_EQ(run.err.rfind("Invalid input: these parameters need about ", 0), 0u) << run.err;
    EXPECT_EQ(run.err.back(), '\n');
}

struct accepted_case {
    const char* name;
    const char* arguments;
    // Just the notice, if due, and the echo; the figures after them are not compared here.
    std::string out_prefix;
    friend std::ostream& operator<<(std::ostream& o, const accepted_case& c) { return o << c.arguments; }
};

class Accepted : public ::testing::TestWithParam<accepted_case> {};

// substr stops at the end of a shorter output, so a missing echo fails the comparison instead of
// throwing.
TEST_P(Accepted, EchoTheArgumentsAsTypedAndRun) {
    const accepted_case& c = GetParam();
    const auto run = run_resmac(split_words(c.arguments));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out.substr(0, c.out_prefix.size()), c.out_prefix);
    // The prefix would match even if the program stopped after the echo; this line comes from the
    // report and shows that the run got that far.
    EXPECT_NE(run.out.find("mean contention prob= \n"), std::string::npos);
}

// The echo must keep the typed text even where the value differs: 3.7 is used as 3 and abc as 0.
// The large window is 1 * 2^20 = 1048576 slots, which at 400 request slots a frame spans about
// 2621 frames. Simulated times of 0.1 and 0.2 s keep these runs short.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, Accepted,
    ::testing::Values(
        accepted_case{"window_truncated_to_int", "3.7 1 5 4 3 3 5 100 -1 0.1 0.2",
                      "\nresmac 3.7 1 5 4 3 3 5 100 -1 0.1 0.2 \n"},
        accepted_case{"truncation_not_a_number_is_zero", "8 abc 5 4 3 3 5 100 -1 0.1 0.2",
                      "\nresmac 8 abc 5 4 3 3 5 100 -1 0.1 0.2 \n"},
        accepted_case{"no_limit_given_as_100", "4 2 100 4 3 3 5 100 -1 0.1 0.2",
                      notice + "\nresmac 4 2 100 4 3 3 5 100 -1 0.1 0.2 \n"},
        accepted_case{"no_limit_given_as_250", "4 2 250 4 3 3 5 100 -1 0.1 0.2",
                      notice + "\nresmac 4 2 250 4 3 3 5 100 -1 0.1 0.2 \n"},
        accepted_case{"window_spanning_thousands_of_frames", "1 20 5 4 400 1 5 100 -1 0.1 0.2",
                      "\nresmac 1 20 5 4 400 1 5 100 -1 0.1 0.2 \n"},
        accepted_case{"subframes_just_fit", "32 0 5 4 9 26 5 100 -1 0.1 0.2",
                      "\nresmac 32 0 5 4 9 26 5 100 -1 0.1 0.2 \n"},
        accepted_case{"signs_and_blanks", "+8 3 5 4 4 6 10 100 -2147483648 0.1 0.2",
                      "\nresmac +8 3 5 4 4 6 10 100 -2147483648 0.1 0.2 \n"}),
    [](const auto& info) { return std::string(info.param.name); });

// Long runs are not refused as long as the clock carries every step; these
// would take hours, so only their reading is checked.
TEST(Accepted, LongRunsWhoseStepsTheClockCarries) {
    // Each line lies on the permitted side of a limit tested above. A rate of 5e11 gives gaps of
    // 2e-12 s, over 2 * 2^-40 = 1.8e-12, and 1e9 * 2^-40 is about 0.00091 s, under the 0.001 s
    // frame step.
    for (const char* line : {"8 3 5 20 4 6 10 1e9 -1 1 2", "8 3 5 20 4 6 10 5e11 -1 1 2",
                             "8 3 5 20 4 6 10 200 -1 1 1e9"}) {
        const auto words = split_words(line);
        std::vector<const char*> argv{"resmac"};
        // The reference matters: argv keeps pointers into the strings of words, and a copied w
        // would be gone after each round. For the same reason words must outlive argv.
        for (const auto& w : words) argv.push_back(w.c_str());
        std::ostringstream out, err;
        EXPECT_TRUE(parse_arguments(static_cast<int>(argv.size()), argv.data(), out, err)) << line;
        EXPECT_EQ(err.str(), "") << line;
    }
}

// The largest R that still counts as a real limit. Output starting with a line break and the r of
// resmac means the echo came first, as the notice would begin with a t.
TEST(Accepted, NinetyNineAttemptsGiveNoNotice) {
    const auto run = run_resmac(split_words("4 2 99 4 3 3 5 100 -1 0.1 0.2"));
    EXPECT_EQ(run.out.substr(0, 2), "\nr");
}

TEST(IntegerConversion, FollowsTheClassicRulesWithinRange) {
    struct conversion {
        const char* text;
        // Empty means out of range only. Text with no number in it, such as abc, a lone minus or
        // nothing at all, converts to 0.
        std::optional<std::int32_t> value;
    };
    // Range is judged by value, not by length: 21 digits that are mostly leading zeros still give
    // 5. The lowest int is written as -2147483647 - 1 because 2147483648 by itself does not fit an
    // int.
    for (const conversion& c : std::initializer_list<conversion>{
             {"42", 42}, {"  -7", -7}, {"+3", 3}, {"3.7", 3}, {"12abc", 12}, {"abc", 0}, {"", 0}, {"-", 0},
             {"2147483647", 2147483647}, {"-2147483648", -2147483647 - 1}, {"2147483648", std::nullopt},
             {"-2147483649", std::nullopt}, {"000000000000000000005", 5},
             {"99999999999999999999999999", std::nullopt}})
        EXPECT_EQ(to_int32(c.text), c.value) << '"' << c.text << '"';
}

}  // namespace
}  // namespace resmac
