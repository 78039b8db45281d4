/*
 * Checks how a study written in TOML is read into a study_definition, and what is said when it
 * cannot be. Text goes through parse_study and paths through read_study_file; both report a
 * problem by throwing study_error, whose message starts with the name of the file. One table pins
 * the messages for faulty text word for word, with line and column. The tests after it look at
 * accepted studies: the order and values of the swept axes, the defaults, the first seed and the
 * precision target. Many of them append lines to testing::quick_base, which is accepted on its
 * own.
 */
#include <gtest/gtest.h>

#include <string>

#include "study/plan/study_file.hpp"
#include "test_support.hpp"

namespace resmac::study {
namespace {

// Returns the refusal of a text, or a marker that none of the expected lines equals, so a text
// accepted by mistake shows up as a plain mismatch. Only study_error is caught; another exception
// leaves the function and fails the test by itself.
std::string error_of(const std::string& text) {
    try {
        // The result is dropped, since only the throw matters here. The name passed in becomes the
        // prefix of the expected lines.
        parse_study(text, "study.toml");
    } catch (const study_error& error) {
        // The message is copied into the returned string before the exception object is gone.
        return error.what();
    }
    return "(accepted)";
}

// One refused study: a title for the case, the whole text of the file, and the message it must
// give.
struct file_error_case {
    const char* what;
    std::string text;
    std::string expected;  // the whole line
};

void PrintTo(const file_error_case& c, std::ostream* out) { *out << c.what; }

class study_file_errors : public ::testing::TestWithParam<file_error_case> {};

// The whole message is compared, so a change of wording, of position or of the names listed breaks
// a case. A parameter added to the list in the message on unknown parameters, for instance, has to
// be added to that case too.
TEST_P(study_file_errors, name_the_file_line_and_column) {
    EXPECT_EQ(error_of(GetParam().text), GetParam().expected);
}

// Lines and columns count from 1: in W_0 = 2.5 the value starts at column 7. A value of the wrong
// type is reported where it stands, an unknown key at the key, and an unknown name inside a list
// at its entry, such as column 23 for bursty. When count and precision are both set, the later one
// in the file is reported. The texts leave out parameters of [base], so the fault they show must
// be found before the check for missing values, which only the last case reports.
INSTANTIATE_TEST_SUITE_P(
    cases, study_file_errors,
    ::testing::Values(
        file_error_case{"toml syntax", "[base]\nW_0 = = 8\n",
                        "study.toml:2:7: Error while parsing value: could not determine value type"},
        file_error_case{"real where an integer is needed", "[base]\nW_0 = 2.5\n",
                        "study.toml:2:7: W_0 must be an integer, not 2.5"},
        file_error_case{"integer beyond 32 bits", "[base]\nr = 3\nN-user = 3000000000\n",
                        "study.toml:3:10: N-user = 3000000000 does not fit in a 32-bit integer"},
        file_error_case{"text where a number is needed", "[base]\narrival_rate = \"fast\"\n",
                        "study.toml:2:16: arrival_rate must be a number"},
        file_error_case{"unknown rule", "[base]\nbackoff = \"quadratic\"\n",
                        "study.toml:2:11: unknown backoff 'quadratic' (backoff is one of binary-exponential, "
                        "constant, linear, exponential)"},
        file_error_case{"unknown rule in a sweep", "[sweep]\ntraffic = [\"poisson\", \"bursty\"]\n",
                        "study.toml:2:23: unknown traffic 'bursty' (traffic is one of poisson, periodic, on-off, "
                        "batch)"},
        file_error_case{"number where a rule is needed", "[base]\nscheduler = 1\n",
                        "study.toml:2:13: scheduler must be a name in quotes, one of random-order, slot-order, "
                        "oldest-first"},
        file_error_case{"range over rules", "[sweep]\nbackoff = { from = 0, to = 2, step = 1 }\n",
                        "study.toml:2:11: the sweep of backoff must be a list of names, e.g. "
                        "[\"binary-exponential\", \"exponential\"]"},
        file_error_case{"a rule twice", "[sweep]\nbackoff = [\"linear\", \"linear\"]\n",
                        "study.toml:2:11: the sweep of backoff gives the value linear twice"},
        file_error_case{"a value no point's rules use", "[base]\ntraffic = \"batch\"\non_time = 0.1\n",
                        "study.toml:3:1: on_time applies only to traffic = on-off"},
        file_error_case{"a swept value no point's rules use",
                        "[base]\nbackoff = \"linear\"\n[sweep]\nbackoff_base = [1.5, 3]\n",
                        "study.toml:4:1: backoff_base applies only to backoff = exponential"},
        file_error_case{"a value whose rule is swept without it",
                        "[sweep]\ntraffic = [\"poisson\", \"periodic\"]\n[sweep.together]\nbatch_mean = [2, 3]\n"
                        "R = [2, 3]\n",
                        "study.toml:4:1: batch_mean applies only to traffic = batch"},
        file_error_case{"unknown parameter", "[base]\nW0 = 8\n",
                        "study.toml:2:1: unknown parameter 'W0' in [base] (the parameters are W_0, r, R, N-user, "
                        "m-request-slot, k-data-slot, buffer_size, arrival_rate, seed, transient-time, "
                        "simulation-time, series_frames, backoff, scheduler, traffic, request_error, backoff_base, "
                        "on_time, off_time, batch_mean)"},
        file_error_case{"seed in base and in replications", "[base]\nseed = -1\n[replications]\nseed = -7\n",
                        "study.toml:4:8: the seed is set in [base] already; set it in one place only"},
        file_error_case{"unknown table", "[sweeps]\nr = [1, 2]\n",
                        "study.toml:1:2: unknown key 'sweeps' (a study has the tables [base], [sweep] and "
                        "[replications])"},
        file_error_case{"base that is not a table", "base = 3\n",
                        "study.toml:1:1: 'base' must be a table, written [base]"},
        file_error_case{"sweep of a single value", "[sweep]\nN-user = 10\n",
                        "study.toml:2:10: the sweep of N-user must be a list [a, b, ...] or a range { from = a, "
                        "to = b, step = s }"},
        file_error_case{"empty list", "[sweep]\nN-user = []\n", "study.toml:2:10: the sweep of N-user is an empty list"},
        file_error_case{"value listed twice", "[sweep]\nN-user = [10, 20, 10]\n",
                        "study.toml:2:10: the sweep of N-user gives the value 10 twice"},
        file_error_case{"real in an integer list", "[sweep]\nN-user = [10, 20.5]\n",
                        "study.toml:2:15: a value of N-user must be an integer, not 20.5"},
        file_error_case{"range without a step", "[sweep]\narrival_rate = { from = 1, to = 5 }\n",
                        "study.toml:2:16: the range of arrival_rate lacks 'step'"},
        file_error_case{"range with step 0", "[sweep]\narrival_rate = { from = 1, to = 5, step = 0 }\n",
                        "study.toml:2:43: the step of arrival_rate must be positive"},
        file_error_case{"range running backwards", "[sweep]\narrival_rate = { from = 5, to = 1, step = 1 }\n",
                        "study.toml:2:16: the range of arrival_rate must have from <= to, both finite"},
        file_error_case{"range with another key", "[sweep]\narrival_rate = { from = 1, to = 5, by = 1 }\n",
                        "study.toml:2:36: unknown key 'by' in the range of arrival_rate (a range is { from = a, "
                        "to = b, step = s })"},
        file_error_case{"real step for an integer", "[sweep]\nN-user = { from = 1, to = 5, step = 0.5 }\n",
                        "study.toml:2:37: N-user step must be an integer, not 0.5"},
        file_error_case{"range too long", "[sweep]\narrival_rate = { from = 1, to = 1e9, step = 1 }\n",
                        "study.toml:2:16: the range of arrival_rate has more than 1000000 values"},
        file_error_case{"count of zero", "[replications]\ncount = 0\n",
                        "study.toml:2:9: count must be between 1 and 1000000"},
        file_error_case{"real count", "[replications]\ncount = 1.5\n",
                        "study.toml:2:9: count must be an integer, not 1.5"},
        file_error_case{"unknown replication key", "[replications]\nseeds = -1\n",
                        "study.toml:2:1: unknown key 'seeds' in [replications] (the keys are count, seed, precision, "
                        "figures, min, max and batch)"},
        file_error_case{"count before precision", "[replications]\ncount = 5\nprecision = 0.02\nfigures = [\"z\"]\n",
                        "study.toml:3:13: [replications] sets both count and precision; give a fixed count or a "
                        "precision, not both"},
        file_error_case{"count after precision", "[replications]\nprecision = 0.02\nfigures = [\"z\"]\ncount = 5\n",
                        "study.toml:4:9: [replications] sets both count and precision; give a fixed count or a "
                        "precision, not both"},
        file_error_case{"precision of zero", "[replications]\nprecision = 0\nfigures = [\"z\"]\n",
                        "study.toml:2:13: precision must be a positive number: the 95% half-width over the mean, e.g. "
                        "0.02"},
        file_error_case{"precision as text", "[replications]\nprecision = \"tight\"\nfigures = [\"z\"]\n",
                        "study.toml:2:13: precision must be a positive number: the 95% half-width over the mean, e.g. "
                        "0.02"},
        file_error_case{"precision without figures", "[replications]\nprecision = 0.02\n",
                        "study.toml:2:13: precision needs figures = [...], the figures it is judged on"},
        file_error_case{"empty figure list", "[replications]\nprecision = 0.02\nfigures = []\n",
                        "study.toml:3:11: figures must be a list of figure names, e.g. [\"total_delay\"]"},
        file_error_case{"figure name that is not text", "[replications]\nprecision = 0.02\nfigures = [\"z\", 3]\n",
                        "study.toml:3:17: figures must be a list of figure names, e.g. [\"total_delay\"]"},
        file_error_case{"unknown figure", "[replications]\nprecision = 0.02\nfigures = [\"total_delays\"]\n",
                        "study.toml:3:12: unknown figure 'total_delays' in figures ('resmac-study figures' lists them)"},
        file_error_case{"figure named twice", "[replications]\nprecision = 0.02\nfigures = [\"z\", \"y_dash\", \"z\"]\n",
                        "study.toml:3:27: figures gives z twice"},
        file_error_case{"min below two", "[replications]\nprecision = 0.02\nfigures = [\"z\"]\nmin = 1\n",
                        "study.toml:4:7: min must be between 2 and 1000000"},
        file_error_case{"max below the default min", "[replications]\nprecision = 0.02\nfigures = [\"z\"]\nmax = 3\n",
                        "study.toml:4:7: max = 3 is below min = 5"},
        file_error_case{"min above the default max", "[replications]\nprecision = 0.02\nfigures = [\"z\"]\nmin = 200\n",
                        "study.toml:4:7: max = 100 is below min = 200"},
        file_error_case{"batch of zero", "[replications]\nprecision = 0.02\nfigures = [\"z\"]\nbatch = 0\n",
                        "study.toml:4:9: batch must be between 1 and 1000000"},
        file_error_case{"real batch", "[replications]\nprecision = 0.02\nfigures = [\"z\"]\nbatch = 2.5\n",
                        "study.toml:4:9: batch must be an integer, not 2.5"},
        file_error_case{"precision keys without a precision", "[replications]\ncount = 3\nmax = 10\nmin = 2\n",
                        "study.toml:3:7: max goes with precision; a study without a precision has a fixed count"},
        file_error_case{"seed swept and set", "[sweep]\nseed = [-1, -2]\n[replications]\nseed = -5\n",
                        "study.toml:4:8: the seed is swept, so [replications] must not set it too"},
        file_error_case{"lock-step lists of unequal length",
                        "[sweep.together]\nN-user = [10, 100]\narrival_rate = [1000, 100, 10]\n",
                        "study.toml:3:16: the lists of [sweep.together] must have equal lengths: N-user has 2 "
                        "values, arrival_rate has 3"},
        file_error_case{"swept alone and in lock step", "[sweep]\nN-user = [1, 2]\n[sweep.together]\nN-user = [3, 4]\n",
                        "study.toml:4:1: N-user is swept both in [sweep] and in [sweep.together]; sweep it in one "
                        "place"},
        file_error_case{"lock-step range", "[sweep.together]\nN-user = { from = 1, to = 3, step = 1 }\n",
                        "study.toml:2:10: the values of N-user in [sweep.together] must be a list"},
        file_error_case{"lock-step combination twice", "[sweep.together]\nN-user = [1, 2, 1]\nW_0 = [8, 4, 8]\n",
                        "study.toml:1:1: [sweep.together] gives the combination N-user = 1, W_0 = 8 twice"},
        file_error_case{"empty lock-step group", "[sweep.together]\n",
                        "study.toml:1:1: [sweep.together] is empty (give it lists of equal length)"},
        file_error_case{"missing argument", "[base]\nW_0 = 8\nr = 3\n",
                        "study.toml:1:1: [base] lacks R (every parameter that is not swept needs a value)"}),
    testing::case_name());

// The macro stands for the path of the example study, so the numbers below follow that file and
// have to change with it.
TEST(study_file, reads_the_example_in_file_order) {
    const study_definition study = read_study_file(RESMAC_EXAMPLE_STUDY);
    // ASSERT ends the test here when the count is wrong, since the lines below index axes without
    // a check.
    ASSERT_EQ(study.axes.size(), 2u);
    EXPECT_EQ(parameter_table()[study.axes[0].parameter].name, "N-user");
    // Values of integer parameters are held as doubles too. Whole numbers of this size are exact
    // in a double, so comparing the lists for equality is reliable.
    EXPECT_EQ(study.axes[0].values, (std::vector<double>{10, 20, 50}));
    EXPECT_EQ(parameter_table()[study.axes[1].parameter].name, "arrival_rate");
    EXPECT_EQ(study.axes[1].values, (std::vector<double>{50, 100, 150, 200, 250, 300, 350, 400, 450, 500}));
    EXPECT_EQ(study.replication_count, 10);
    EXPECT_EQ(study.base[index_of(parameter_id::seed)], -1);
    // The place of a parameter in base is found from its id with index_of or from its name with
    // find_parameter.
    EXPECT_EQ(study.base[*find_parameter("simulation-time")], 10);
}

TEST(study_file, keeps_the_order_of_the_file_not_of_the_alphabet) {
    // toml++ holds keys sorted; "simulation-time" < "W_0" < "arrival_rate" in
    // byte order, so a sorted reading would reverse the first two.
    const study_definition study = parse_study(
        std::string(testing::quick_base) + "[sweep]\narrival_rate = [1, 2]\nW_0 = [4, 8]\nsimulation-time = [1, 2]\n",
        "s.toml");
    ASSERT_EQ(study.axes.size(), 3u);
    EXPECT_EQ(parameter_table()[study.axes[0].parameter].name, "arrival_rate");
    EXPECT_EQ(parameter_table()[study.axes[1].parameter].name, "W_0");
    EXPECT_EQ(parameter_table()[study.axes[2].parameter].name, "simulation-time");
}

TEST(study_file, real_ranges_give_the_values_a_user_would_type) {
    const study_definition study =
        parse_study(std::string(testing::quick_base) + "[sweep]\narrival_rate = { from = 0.1, to = 0.7, step = 0.1 }\n",
                    "s.toml");
    // The comparison below is exact, so each value must be the double nearest to the decimal a
    // user would write. The end must not be lost either: taking 0.1 + i * 0.1 while it is at most
    // 0.7 would end at i = 5 and give six values instead of seven.
    ASSERT_EQ(study.axes.size(), 1u);
    // 0.1 + 2 * 0.1 is 0.30000000000000004 and 0.1 + 6 * 0.1 lies just above 0.7.
    EXPECT_EQ(study.axes[0].values, (std::vector<double>{0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7}));
}

TEST(study_file, integer_ranges_include_the_end_when_the_step_reaches_it) {
    // The deduced return type is a plain vector, so the values are copied out before the parsed
    // study, a temporary, is destroyed.
    const auto values = [](const char* range) {
        return parse_study(std::string(testing::quick_base) + "[sweep]\nN-user = " + range + "\n", "s.toml")
            .axes[0]
            .values;
    };
    EXPECT_EQ(values("{ from = 10, to = 30, step = 10 }"), (std::vector<double>{10, 20, 30}));
    // Two whole steps of 10 fit between 10 and 35, so the values end at 30; the end itself is not
    // added as an extra value.
    EXPECT_EQ(values("{ from = 10, to = 35, step = 10 }"), (std::vector<double>{10, 20, 30}));
    // A step longer than the range still leaves the start, which gives one value.
    EXPECT_EQ(values("{ from = 7, to = 7, step = 3 }"), (std::vector<double>{7}));
}

TEST(study_file, needs_no_base_value_for_a_swept_parameter) {
    std::string base(testing::quick_base);
    // 11 is the length of the erased line with its line break. If quick_base no longer holds this
    // text, find gives npos and erase throws std::out_of_range, so the test cannot pass with a
    // base value still in place.
    base.erase(base.find("N-user = 5\n"), 11);
    const study_definition study = parse_study(base + "[sweep]\nN-user = [2, 3]\n", "s.toml");
    // at() throws when there are no axes, so a lost sweep fails the test instead of reading past
    // the end.
    EXPECT_EQ(study.axes.at(0).values, (std::vector<double>{2, 3}));
}

TEST(study_file, defaults_to_one_replication_from_seed_minus_one) {
    const study_definition study = parse_study(testing::quick_base, "s.toml");
    EXPECT_EQ(study.replication_count, 1);
    // quick_base sets no seed, as the next test can add one without a clash, so -1 is the default
    // of the reader.
    EXPECT_EQ(study.base[index_of(parameter_id::seed)], -1);
    EXPECT_TRUE(study.axes.empty());
}

TEST(study_file, takes_the_first_seed_from_base_or_from_replications) {
    const std::string base(testing::quick_base);
    // quick_base ends inside [base], so the added line becomes a key of that table. If it ended in
    // another table, this seed would land there.
    EXPECT_EQ(parse_study(base + "seed = -9\n", "s.toml").base[index_of(parameter_id::seed)], -9);
    // A seed given in [replications] is put into the same place in base, so the first seed is
    // looked up in one place wherever the file set it.
    EXPECT_EQ(parse_study(base + "[replications]\nseed = -4\n", "s.toml").base[index_of(parameter_id::seed)], -4);
}

TEST(study_file, reads_a_precision_target_with_its_defaults) {
    // The text ends inside [replications], so the studies below add their remaining keys to that
    // table.
    const std::string head = std::string(testing::quick_base) + "[replications]\nprecision = 0.05\n";
    const study_definition defaults = parse_study(head + "figures = [\"total_delay\", \"z\"]\n", "s.toml");
    ASSERT_TRUE(defaults.precision.has_value());
    EXPECT_EQ(defaults.precision->relative_half_width, 0.05);
    EXPECT_EQ(defaults.precision->figures, (std::vector<figure>{figure::total_delay, figure::z}));
    EXPECT_EQ(defaults.precision->min, 5);
    EXPECT_EQ(defaults.precision->max, 100);
    EXPECT_EQ(defaults.precision->batch, 5) << "the batch defaults to min";
    // With a precision, replication_count is only the number to begin with, and max_replications()
    // gives the bound a point may grow to.
    EXPECT_EQ(defaults.replication_count, 5) << "the first round is min replications";
    EXPECT_EQ(defaults.max_replications(), 100);

    // A min equal to max is allowed and leaves a single round. The batch of 3 shows that its
    // default follows the min given in the file, not the default min of 5.
    const study_definition set = parse_study(head + "figures = [\"z\"]\nmin = 3\nmax = 3\n", "s.toml");
    EXPECT_EQ(set.precision->batch, 3);
    EXPECT_EQ(set.max_replications(), 3);
    // Without a precision in the file the optional stays empty, which tells a study with a fixed
    // count apart.
    EXPECT_FALSE(parse_study(testing::quick_base, "s.toml").precision.has_value());
}

TEST(study_file, unreadable_files_are_named) {
    testing::scratch_directory scratch;
    auto message = [](const std::filesystem::path& path) {
        try {
            read_study_file(path);
        } catch (const study_error& error) {
            // Both returns build a std::string because the return type of the lambda is deduced
            // and must be the same at each of them.
            return std::string(error.what());
        }
        return std::string("(accepted)");
    };
    // No file of this name is put into the scratch directory. The message carries the full path
    // but no line or column, as there is no text to point into.
    EXPECT_EQ(message(scratch / "absent.toml"), (scratch / "absent.toml").string() + ": no such study file");
    // The scratch directory itself serves as a path that exists but cannot be read as a study.
    EXPECT_EQ(message(scratch.path()), scratch.path().string() + ": is a directory, not a study file");
}

}  // namespace
}  // namespace resmac::study
