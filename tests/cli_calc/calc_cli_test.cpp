// Runs the built resmac-calc as a user would and checks what it writes to
// each stream and the exit status it ends with.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "../support/output_cases.hpp"

namespace {

// The starting status of -1 matches none of the 0, 2 and 3 that the calc_case tables expect, so a
// result nobody filled in cannot pass for a run that ended as planned.
struct run_result {
    int status = -1;
    std::string out;
    std::string err;
};

// The path goes first as argv[0] and each argument stays an element of its own. They are not
// joined into one string, so an empty argument, one with a leading blank such as " 10" or one
// holding a newline remains a distinct case.
run_result run_calc(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv{RESMAC_CALC_PATH};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    const resmac::testing::child_result child = resmac::testing::run_child(argv);
    return {child.exit_code, child.out, child.err};
}

// One command line and what it must produce. The tables fill it by position, so the order of the
// fields is part of every row: a new field belongs at the end, or every row has to change with it.
struct calc_case {
    // Becomes the last part of the test's name. GoogleTest accepts only letters, digits and
    // underscores there and wants it unique within an instantiation.
    std::string name;
    std::vector<std::string> arguments;
    // The tables use 0 for a printed result, 2 for refused arguments and 3 for accepted arguments
    // that have no finite result.
    int status;
    std::string out;  // exact standard output
    std::string err;  // a text the one line on standard error must contain; empty: no line at all
};

// Shared by the instantiations of Calculator, so that a failure is reported under the row's name
// instead of its index, and inserting a row does not rename the ones after it.
std::string case_name(const ::testing::TestParamInfo<calc_case>& info) { return info.param.name; }

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// calc_case; otherwise a failure would show the parameter as raw bytes. The quotes keep empty and
// blank arguments visible: the row "Empty" prints as resmac-calc 'erlang-b' '' '10'.
void PrintTo(const calc_case& c, std::ostream* os) {
    *os << "resmac-calc";
    for (const std::string& argument : c.arguments) *os << " '" << argument << "'";
}

// Holds no state of its own: each row starts a fresh process, so the rows do not depend on one
// another or on their order.
class Calculator : public ::testing::TestWithParam<calc_case> {};

// The checks are EXPECTs, so a row with a wrong status still reports both streams. Standard output
// is compared whole, including the final newline, while standard error is matched by its form and
// a fragment.
TEST_P(Calculator, WritesTheExpectedStreamsAndStatus) {
    const calc_case& c = GetParam();
    const run_result result = run_calc(c.arguments);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.out, c.out);
    // An empty text cannot go through the search below, since find("") succeeds in any string; it
    // stands for silence and needs a comparison of its own.
    if (c.err.empty()) {
        EXPECT_EQ(result.err, "");
    } else {
        // Exactly one newline means that a refusal neither spreads over two lines nor lacks its
        // line end. It also makes the row NewlineInANumber meaningful: a raw newline from the
        // argument would raise the count to 2.
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test: the result is 0 when the message opens with the program's name and npos otherwise.
        EXPECT_EQ(result.err.rfind("resmac-calc: ", 0), 0u) << result.err;
        // A fragment lets a row name just the part it is about. A row that wants the whole line
        // writes it from the program's name to the newline, as TIntervalLevelOne does.
        EXPECT_NE(result.err.find(c.err), std::string::npos) << result.err;
    }
}

// Without --precision a result has up to six significant digits. Several rows can be checked by
// hand: engset 0.5 4 2 is 0.75 / (1 + 1.5 + 0.75) = 0.230769, and ci on 1 to 6 is 3.5 -/+ 2.57 *
// 0.763763. With traffic 2, three servers block 0.2105 and four 0.0952, so a target of 0.1 needs
// 4. One server blocking 0.9999 exactly carries A / (1 + A), hence A = 9999. The rows with 2e154
// and 1e200 have squares beyond double range but a finite interval.
INSTANTIATE_TEST_SUITE_P(
    Results, Calculator,
    ::testing::Values(
        calc_case{"ErlangB", {"erlang-b", "10", "10"}, 0, "0.214582\n", ""},
        calc_case{"PrecisionAfter", {"erlang-b", "10", "10", "--precision", "10"}, 0, "0.2145823431\n", ""},
        calc_case{"PrecisionBefore", {"--precision", "3", "erlang-b", "10", "10"}, 0, "0.215\n", ""},
        calc_case{"ErlangBLimitsIncluded", {"erlang-b", "0", "0"}, 0, "1\n", ""},
        calc_case{"NegativeZeroIsZero", {"erlang-b", "-0", "1"}, 0, "0\n", ""},
        calc_case{"Engset", {"engset", "0.5", "4", "2"}, 0, "0.230769\n", ""},
        calc_case{"EngsetFewSources", {"engset", "3", "2", "5"}, 0, "0\n", ""},
        calc_case{"ErlangBTraffic", {"erlang-b-traffic", "2", "0.4", "--precision", "8"}, 0, "1.9995533\n", ""},
        calc_case{"TrafficPastPlainFactorials", {"erlang-b-traffic", "150", "0.01"}, 0, "131.477\n", ""},
        calc_case{"TrafficNearlyCertainBlocking", {"erlang-b-traffic", "100", "0.99"}, 0, "5037.07\n", ""},
        calc_case{"TrafficManyServers", {"erlang-b-traffic", "1000", "0.01"}, 0, "968.824\n", ""},
        calc_case{"ErlangBServers", {"erlang-b-servers", "2", "0.1"}, 0, "4\n", ""},
        calc_case{"ServersAreWholeNumbers", {"erlang-b-servers", "1000000", "0.5"}, 0, "500001\n", ""},
        calc_case{"ServersAtCertainBlocking", {"erlang-b-servers", "5", "1"}, 0, "0\n", ""},
        calc_case{"ConfidenceInterval", {"ci", "1", "2", "3", "4", "5", "6"}, 0, "3.5 1.53713 5.46287\n", ""},
        calc_case{"NegativeSamples", {"ci", "-1", "-1", "-1", "-1", "-1", "-1"}, 0, "-1 -1 -1\n", ""},
        calc_case{"SamplesWithOverflowingSquares", {"ci", "2e154", "0", "0", "0", "0", "0"}, 0,
                  "3.33333e+153 -5.23333e+153 1.19e+154\n", ""},
        calc_case{"SampleSpread", {"ci", "1e200", "-1e200", "0", "0", "0", "0"}, 0,
                  "0 -6.63571e+199 6.63571e+199\n", ""},
        calc_case{"TInterval", {"t-interval", "1", "2", "3", "4", "5"}, 0, "3 1.03676 4.96324\n", ""},
        calc_case{"TIntervalTwoSamples", {"t-interval", "1", "3"}, 0, "2 -10.7062 14.7062\n", ""},
        calc_case{"TIntervalLevel", {"t-interval", "--level", "0.99", "1", "2", "3", "4", "5"}, 0,
                  "3 -0.255587 6.25559\n", ""},
        calc_case{"TIntervalOptionsAfter", {"t-interval", "1", "2", "3", "4", "5", "--level", "0.5", "--precision", "10"},
                  0, "3 2.476248069 3.523751931\n", ""},
        calc_case{"TIntervalNegativeSamples", {"t-interval", "-1", "-2", "-3"}, 0, "-2 -4.48414 0.484138\n", ""},
        calc_case{"TIntervalOverflowingSquares", {"t-interval", "1e200", "-1e200", "5"}, 0,
                  "1.66667 -2.48414e+200 2.48414e+200\n", ""},
        calc_case{"TrafficExact", {"erlang-b-traffic", "--exact", "10", "0.01"}, 0, "4.46118\n", ""},
        calc_case{"TrafficExactHundredServers", {"erlang-b-traffic", "--exact", "100", "0.01"}, 0, "84.0642\n", ""},
        calc_case{"TrafficExactNearlyCertainBlocking", {"erlang-b-traffic", "1", "0.9999", "--exact"}, 0, "9999\n",
                  ""}),
    case_name);

// Each row expects status 2 and nothing on standard output, so a script cannot mistake a refusal
// for a result. The rows sit at the edges of the ranges: 1000001 is one past the largest count,
// and B = 1 is refused by erlang-b-traffic though erlang-b-servers takes it. The level 95 earns a
// hint to write 0.95, while the text for 100 runs to the newline and so rules a hint out. In
// ModelEmptyFrameWindow W_0 * 2^r is 4 * 1 = 4, less than the 8 request slots.
INSTANTIATE_TEST_SUITE_P(
    Refusals, Calculator,
    ::testing::Values(
        calc_case{"Word", {"erlang-b", "abc", "10"}, 2, "", "A must be a finite number with A >= 0, got \"abc\""},
        calc_case{"Overflowing", {"erlang-b", "1e999", "10"}, 2, "", "got \"1e999\""},
        calc_case{"Underflowing", {"erlang-b-traffic", "2", "1e-400"}, 2, "", "got \"1e-400\""},
        calc_case{"NotANumber", {"erlang-b", "nan", "10"}, 2, "", "got \"nan\""},
        calc_case{"Infinite", {"erlang-b", "inf", "10"}, 2, "", "got \"inf\""},
        calc_case{"TrailingText", {"erlang-b", "10x", "10"}, 2, "", "got \"10x\""},
        calc_case{"Blank", {"erlang-b", " 10", "10"}, 2, "", "got \" 10\""},
        calc_case{"Empty", {"erlang-b", "", "10"}, 2, "", "got \"\""},
        calc_case{"NegativeTraffic", {"erlang-b", "-1", "10"}, 2, "", "erlang-b: A must be"},
        calc_case{"FractionalCount", {"erlang-b", "10", "3.5"}, 2, "",
                  "n must be a whole number with 0 <= n <= 1000000, got \"3.5\""},
        calc_case{"CountWithExponent", {"erlang-b", "10", "1e3"}, 2, "", "got \"1e3\""},
        calc_case{"NegativeCount", {"erlang-b", "10", "-1"}, 2, "", "got \"-1\""},
        calc_case{"CountTooLarge", {"erlang-b", "10", "1000001"}, 2, "", "got \"1000001\""},
        calc_case{"CountBeyondInt", {"erlang-b", "10", "99999999999"}, 2, "", "got \"99999999999\""},
        calc_case{"NoSources", {"engset", "1", "0", "1"}, 2, "", "S must be a whole number with 1 <= S <= 1000000"},
        calc_case{"TrafficNoServers", {"erlang-b-traffic", "0", "0.5"}, 2, "",
                  "n must be a whole number with 1 <= n <= 1000000"},
        calc_case{"TrafficTooManyServers", {"erlang-b-traffic", "1000001", "0.5"}, 2, "", "got \"1000001\""},
        calc_case{"TrafficNegativeServers", {"erlang-b-traffic", "-3", "0.5"}, 2, "", "got \"-3\""},
        calc_case{"TrafficZeroBlocking", {"erlang-b-traffic", "2", "0"}, 2, "", "B must be a number with 0 < B < 1"},
        calc_case{"TrafficCertainBlocking", {"erlang-b-traffic", "2", "1"}, 2, "", "got \"1\""},
        calc_case{"TIntervalOneSample", {"t-interval", "1"}, 2, "",
                  "resmac-calc: t-interval: missing argument x2 (a sample); usage: resmac-calc t-interval [--level L] "
                  "x1 x2 ...\n"},
        calc_case{"TIntervalNoSample", {"t-interval"}, 2, "", "missing argument x1 (a sample)"},
        calc_case{"TIntervalWord", {"t-interval", "1", "abc"}, 2, "",
                  "resmac-calc: t-interval: x2 must be a finite number, got \"abc\"\n"},
        calc_case{"TIntervalLevelOne", {"t-interval", "--level", "1", "1", "2"}, 2, "",
                  "resmac-calc: t-interval: --level must be a number with 0 < L < 1, got \"1\"\n"},
        calc_case{"TIntervalLevelAsAPercentage", {"t-interval", "--level", "95", "1", "2"}, 2, "",
                  "resmac-calc: t-interval: --level must be a number with 0 < L < 1, got \"95\"; for 95 % write 0.95\n"},
        calc_case{"TIntervalLevelOfAHundred", {"t-interval", "--level", "100", "1", "2"}, 2, "",
                  "resmac-calc: t-interval: --level must be a number with 0 < L < 1, got \"100\"\n"},
        calc_case{"TIntervalLevelZero", {"t-interval", "--level", "0", "1", "2"}, 2, "", "got \"0\""},
        calc_case{"TIntervalLevelWord", {"t-interval", "1", "2", "--level", "high"}, 2, "", "got \"high\""},
        calc_case{"LevelIsNotForCi", {"ci", "--level", "0.9", "1", "2", "3", "4", "5", "6"}, 2, "",
                  "ci: unexpected argument \"--level\""},
        calc_case{"ExactIsNotForErlangB", {"erlang-b", "--exact", "1", "1"}, 2, "",
                  "erlang-b: unexpected argument \"--exact\""},
        calc_case{"ServersZeroBlocking", {"erlang-b-servers", "2", "0"}, 2, "", "B must be a number with 0 < B <= 1"},
        calc_case{"ServersNegativeBlocking", {"erlang-b-servers", "2", "-0.1"}, 2, "", "got \"-0.1\""},
        calc_case{"ServersBlockingAboveOne", {"erlang-b-servers", "2", "1.5"}, 2, "", "got \"1.5\""},
        calc_case{"ServersTooMuchTraffic", {"erlang-b-servers", "1000001", "0.1"}, 2, "",
                  "A must be a number with 0 <= A <= 1000000"},
        calc_case{"SampleNotANumber", {"ci", "1", "2", "3", "4", "5", "nan"}, 2, "", "x6 must be a finite number"},
        calc_case{"MissingArgument", {"erlang-b", "10"}, 2, "", "missing argument n (number of servers)"},
        calc_case{"MissingSample", {"ci", "1", "2", "3", "4", "5"}, 2, "", "missing argument x6"},
        calc_case{"ExtraArgument", {"erlang-b", "10", "10", "7", "8"}, 2, "",
                  "erlang-b: unexpected argument \"7\"; usage: resmac-calc erlang-b A n"},
        calc_case{"UnknownOption", {"erlang-b", "10", "-x", "10"}, 2, "", "unexpected argument \"-x\""},
        calc_case{"NoSubcommand", {}, 2, "", "a subcommand is required"},
        calc_case{"UnknownSubcommand", {"erlang-c", "10", "10"}, 2, "", "unknown subcommand \"erlang-c\""},
        calc_case{"PrecisionZero", {"--precision", "0", "erlang-b", "1", "1"}, 2, "",
                  "--precision must be a whole number with 1 <= P <= 17, got \"0\""},
        calc_case{"PrecisionTooLarge", {"erlang-b", "1", "1", "--precision", "18"}, 2, "", "got \"18\""},
        calc_case{"PrecisionWithoutValue", {"erlang-b", "1", "1", "--precision"}, 2, "", "--precision"},
        calc_case{"ModelBufferWithoutRate", {"model", "16", "3", "5", "20", "8", "3", "50"}, 2, "",
                  "model: missing argument arrival_rate (packets per second per user); usage: resmac-calc model "
                  "[--json] W_0 r R N m k [buffer_size arrival_rate]"},
        calc_case{"ModelEmptyFrameWindow", {"model", "4", "0", "5", "10", "8", "2"}, 2, "",
                  "model: Invalid input for number of request slots (more than W_0 * 2^r):8"},
        calc_case{"ModelSubframesDoNotFit", {"model", "16", "3", "5", "20", "8", "30"}, 2, "",
                  "model: Invalid input for number of data slots (the subframes do not fit in a frame):30"},
        calc_case{"ModelTooManyUsers", {"model", "16", "3", "5", "2001", "8", "3"}, 2, "",
                  "N must be a whole number with 1 <= N <= 2000, got \"2001\""},
        calc_case{"ModelNoArrivals", {"model", "16", "3", "5", "20", "8", "3", "50", "0"}, 2, "",
                  "arrival_rate must be a finite number with arrival_rate > 0, got \"0\""}),
    case_name);

// Accepted arguments whose result does not fit in a double.
INSTANTIATE_TEST_SUITE_P(
    Overflows, Calculator,
    ::testing::Values(
        calc_case{"TIntervalBeyondRange", {"t-interval", "1.7e308", "1.7e308", "-1.7e308"}, 3, "", "no finite result"},
        calc_case{"IntervalBeyondRange", {"ci", "1.7e308", "1.7e308", "1.7e308", "1.7e308", "1.7e308", "-1.7e308"}, 3,
                  "", "no finite result"}),
    case_name);

// Command lines from a fuzz of the calculator that once aborted, gave up on a
// result that is finite, printed an interval of width 0 or a refusal of two
// lines. A product beyond double range whose quotient is still 1 is 1; samples
// too small to square are scaled first; an argument shows its control
// characters escaped.
INSTANTIATE_TEST_SUITE_P(
    FoundByFuzzing, Calculator,
    ::testing::Values(
        calc_case{"TIntervalLevelWhoseQuantileIsInfinite", {"t-interval", "--level", "0.9999999999999999", "1", "2"}, 3,
                  "", "t-interval: no finite result"},
        calc_case{"EngsetLargestTrafficFewSources", {"engset", "1.7976931348623157e308", "2", "5"}, 0, "0\n", ""},
        calc_case{"EngsetProductBeyondRange", {"engset", "1e308", "10000", "5"}, 0, "1\n", ""},
        calc_case{"EngsetFirstProductBeyondRange", {"engset", "1e308", "1000000", "1"}, 0, "1\n", ""},
        calc_case{"TIntervalSquaresUnderflow", {"t-interval", "0", "1e-200"}, 0, "5e-201 -5.8531e-200 6.8531e-200\n",
                  ""},
        calc_case{"IntervalSquaresUnderflow", {"ci", "0", "1e-170", "0", "0", "0", "0"}, 0,
                  "1.66667e-171 -2.61667e-171 5.95e-171\n", ""},
        calc_case{"NewlineInANumber", {"erlang-b", "1\n2", "3"}, 2, "", "A must be a finite number with A >= 0, got \"1\\n2\""},
        calc_case{"EscapeInASubcommand", {"erlang-b\x1b[2J", "1", "2"}, 2, "", "unknown subcommand \"erlang-b\\x1b[2J\""},
        calc_case{"TabInASample", {"t-interval", "1", "2\t"}, 2, "", "x2 must be a finite number, got \"2\\t\""}),
    case_name);

// getline drops the newline and yields no extra entry after the last one, so back() is the last
// line printed. Blank lines inside the text are kept and count towards the fixed indices used
// below; an empty text gives an empty vector.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The model's text and its JSON are two readers of one prediction: every
// figure line carries the JSON value at full precision, or "no model" where
// the JSON holds null; the distribution and the attempt rows likewise.
TEST(CalculatorModel, TextAndJsonAgreeFigureByFigure) {
    // In the order of the usage line: W_0 = 16, r = 3, R = 5, N = 20, m = 8, k = 3, a buffer of 50
    // and an arrival rate of 1e5. Seventeen significant digits bring a double back unchanged from
    // text, which is what allows the comparisons below to ask for equality instead of a tolerance.
    const std::vector<std::string> arguments{"model", "--precision", "17", "16", "3", "5", "20", "8", "3", "50", "1e5"};
    const run_result text = run_calc(arguments);
    // Copying the arguments keeps the two command lines the same but for the option, so a
    // difference in the figures can only come from how they are written.
    std::vector<std::string> json_arguments = arguments;
    json_arguments.push_back("--json");
    const run_result json_run = run_calc(json_arguments);
    // These stop the test at once: the text of a failed run is no prediction, and parse would
    // throw on it and hide the message that standard error holds.
    ASSERT_EQ(text.status, 0) << text.err;
    ASSERT_EQ(json_run.status, 0) << json_run.err;
    // Being const, json cannot grow when it is indexed. In a mutable one a misspelt key would
    // quietly become null, and null is a value with a meaning here.
    const nlohmann::json json = nlohmann::json::parse(json_run.out);
    const std::vector<std::string> lines = lines_of(text.out);
    EXPECT_EQ(lines[0], "regime: saturated");
    EXPECT_EQ(json["regime"], "saturated");
    // Ties the start of a text line to the key that holds the same figure in the JSON.
    struct labelled {
        const char* label;
        const char* name;
    };
    // The figures start at the fifth line. Of the lines before them only the regime is compared.
    std::size_t line = 4;
    // The entries follow the order of the printed lines, because the index only moves forward: a
    // figure added to the text needs its entry at the same place here. A label must match byte for
    // byte, with its spelling and its spaces around the equals sign. Only the first entry names
    // its type; the braces after it take theirs from that one.
    for (const labelled f : {labelled{"mean contention prob= ", "contention_prob"},
                             {"mean blocking prob=", "blocking_prob"},
                             {"frame based mean blocking prob= ", "frame_blocking_prob"},
                             {"mean failure prob = ", "failure_prob"},
                             {"mean service time (ms)=", "service_time"},
                             {"std dev of service time (ms)= ", "service_time_sd"},
                             {"mean waiting time (ms)= ", "waiting_time"},
                             {"variance of waiting time (ms^2)= ", "waiting_time_var"},
                             {"mean total delay (ms)= ", "total_delay"},
                             {"variance of total delay (ms^2)= ", "total_delay_var"},
                             {"mean queue_utliization = ", "queue_utilization"},
                             {"normalized network throughput= ", "network_throughput"},
                             {"user throughput (pkt/ms) = ", "user_throughput"},
                             {"mean data slot delay (v)= ", "data_slot_delay"},
                             {"mean Y_dash= ", "y_dash"},
                             {"mean Z= ", "z"},
                             {"mean probability of requests failing maximum attempts= ", "max_attempt_failure_prob"},
                             {"mean probability of buffer overflow at an SS= ", "overflow_prob"}}) {
        // A text that ends early has to stop the test here, before the next line reads past the
        // vector.
        ASSERT_LT(line, lines.size());
        const std::string& l = lines[line++];
        // Fatal because the value is cut off by the label's length; under another label the cut
        // would fall in the wrong place, and substr throws if the line is shorter than the label.
        ASSERT_EQ(l.rfind(f.label, 0), 0u) << l;
        const std::string value = l.substr(std::string(f.label).size());
        const nlohmann::json& expected = json["figures"][f.name];
        // Null and the words "no model" must go together. If only one side has a figure the test
        // fails: either the texts differ or stod throws on the words.
        if (expected.is_null())
            EXPECT_EQ(value, "no model") << f.name;
        else
            EXPECT_EQ(std::stod(value), expected.get<double>()) << f.name;
    }
    EXPECT_EQ(lines[line++], "Q[i], i=0 to 8:");
    // The JSON decides how many lines are read. If the text had more or fewer entries, the index
    // would be off and the next heading would not match.
    for (const auto& q : json["uncollided_distribution"]) EXPECT_EQ(std::stod(lines[line++]), q.get<double>());
    // The 5 is the R of the command line, and one row follows for each attempt.
    EXPECT_EQ(lines[line++], "prob of success from attempt 1 to  5");
    // Steps over all five rows, so line - 1 is the row of the fifth attempt and pairs with element
    // 4 of the array. The first four rows are not compared.
    line += 5;
    EXPECT_EQ(std::stod(lines[line - 1]), json["success_by_attempt"][4].get<double>());
    // The attempt shares close the text, so its last line is the share of the fifth attempt.
    EXPECT_EQ(std::stod(lines.back()), json["attempt_share"][4].get<double>());
}

// The same system as above with an arrival rate of 20 instead of 1e5, which moves it to the other
// regime. Index 10 is the seventh figure, since the figures start at 4, and a waiting time that
// has no model must be said in words, not printed as a number.
TEST(CalculatorModel, SaysTheRegimeBelowSaturation) {
    const run_result result = run_calc({"model", "16", "3", "5", "20", "8", "3", "50", "20"});
    ASSERT_EQ(result.status, 0) << result.err;
    const std::vector<std::string> lines = lines_of(result.out);
    EXPECT_EQ(lines[0], "regime: below saturation");
    EXPECT_EQ(lines[10], "mean waiting time (ms)= no model");
}

// The space after a name keeps it from being found inside a longer one: "erlang-b" alone would
// also match in "erlang-b-traffic". Help that was asked for is a result, so it goes to standard
// output with status 0 and leaves standard error empty.
TEST(CalculatorHelp, ListsEverySubcommand) {
    const run_result result = run_calc({"--help"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    for (const char* name :
         {"erlang-b ", "engset ", "erlang-b-traffic ", "erlang-b-servers ", "ci ", "model ", "--precision"})
        EXPECT_NE(result.out.find(name), std::string::npos) << name;
}

// The newline after the usage text shows that B is the last argument. The ranges are worded as in
// the refusals of TrafficNoServers and TrafficZeroBlocking, so help and refusals are held to the
// same limits.
TEST(CalculatorHelp, SubcommandHelpNamesEachArgumentAndItsRange) {
    const run_result result = run_calc({"erlang-b-traffic", "--help"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_NE(result.out.find("Usage: resmac-calc erlang-b-traffic [OPTIONS] n B\n"), std::string::npos);
    EXPECT_NE(result.out.find("number of servers: a whole number with 1 <= n <= 1000000"), std::string::npos);
    EXPECT_NE(result.out.find("target blocking probability: a number with 0 < B < 1"), std::string::npos);
}

// A result that cannot be written is a failure, never a silent success.
using write_case = resmac::testing::output_case;

// Separate from Calculator because its rows also choose where standard output goes and which
// limits the child runs under.
class CalculatorOutput : public ::testing::TestWithParam<write_case> {};

// The target and the limits come from the row, and expect_outcome judges the child against that
// same row, so a new destination needs only a new row.
TEST_P(CalculatorOutput, ExitStatusSaysWhetherTheResultArrived) {
    const write_case& c = GetParam();
    std::vector<std::string> argv{RESMAC_CALC_PATH};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    resmac::testing::expect_outcome(c, resmac::testing::run_child(argv, c.target, c.limits));
}

// Prints "3.5 1.53713 5.46287" and a newline, 20 bytes, so the limit of 8 bytes below cuts it in
// the middle of the second number.
const std::vector<std::string> interval{"ci", "1", "2", "3", "4", "5", "6"};
// The whole line expected on standard error when the output falls short.
const std::string calc_write_failure = "resmac-calc: writing standard output failed; what it shows is incomplete\n";

// A full disk and a size limit must both end in status 1 with the notice. The closed pipe differs:
// SIGPIPE ends the process, so there is no exit status, written as -1, and no notice. The limit of
// 512 bytes works only while the help text is longer than that.
INSTANTIATE_TEST_SUITE_P(
    Targets, CalculatorOutput,
    ::testing::Values(write_case{"ToAFile", interval, resmac::testing::output_target::file, {}, 0, 0, ""},
                      write_case{"ToAFullDisk", interval, resmac::testing::output_target::full_device, {}, 1, 0,
                                 calc_write_failure},
                      write_case{"CutByAFileSizeLimit", interval, resmac::testing::output_target::file,
                                 {8, std::nullopt}, 1, 0, calc_write_failure},
                      write_case{"HelpCutByUlimitInAShell", {"--help"}, resmac::testing::output_target::file,
                                 {512, std::nullopt, true}, 1, 0, calc_write_failure},
                      write_case{"ToAClosedPipe", interval, resmac::testing::output_target::closed_pipe, {}, -1,
                                 SIGPIPE, ""}),
    [](const auto& info) { return info.param.name; });

}  // namespace
