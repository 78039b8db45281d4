/*
 * Checks the statistics behind the compare command on hand-sized samples, then the command itself
 * on small simulated studies, and last the model's values in the summary, exports and plot. A
 * study text is generated, written and run by the fixture, which leaves a database beside the
 * file; compare then reads the results through the study's path. Its status is 0 when nothing
 * differs, 1 when something does, and compare_failed when the comparison could not be made.
 * Studies are deterministic for given seeds, so the outcomes asserted here are repeatable.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include <nlohmann/json.hpp>

#include "analytic/model_prediction.hpp"
#include "study/commands/compare_command.hpp"
#include "study/commands/export_command.hpp"
#include "study/commands/plot_command.hpp"
#include "study/commands/run_command.hpp"
#include "study/commands/summary_command.hpp"
#include "study/plan/number_text.hpp"
#include "study/plan/study_file.hpp"
#include "study/reports/gnuplot_process.hpp"
#include "study/statistics/welch_test.hpp"
#include "test_support.hpp"

namespace resmac::study {
namespace {

// welch_test takes the summary of each sample, not the samples, so test data goes through
// t_interval first.
interval of(const std::vector<double>& samples) { return t_interval(samples); }

// Reference values from an independent implementation (scipy.stats'
// ttest_ind with equal_var=False, and its t quantile).
TEST(welch_test, gives_the_two_sided_p_and_the_interval_of_the_difference) {
    // The means are 3 and 6, and the difference is the second less the first. The variances 2.5
    // and 10 over 5 samples each give 0.5 + 2 = 2.5, so the degrees of freedom are 2.5^2 /
    // (0.5^2/4 + 2^2/4) = 6.25 / 1.0625 = 5.88. The 0.99 is the confidence level of half_width and
    // has no part in the p-value.
    const auto r = welch_test(of({1, 2, 3, 4, 5}), of({2, 4, 6, 8, 10}), 0.99);
    ASSERT_TRUE(r);
    EXPECT_DOUBLE_EQ(r->difference, 3);
    EXPECT_NEAR(r->degrees_of_freedom, 5.882352941176471, 1e-12);
    EXPECT_NEAR(r->p_value, 0.10753119493062718, 1e-12);
    EXPECT_NEAR(r->half_width, 5.910410719273381, 1e-9);
    EXPECT_NEAR(welch_test(of({0.51, 0.49, 0.50}), of({0.53, 0.56, 0.54, 0.55}), 0.99)->p_value,
                0.003562063385422035, 1e-12);
}

TEST(welch_test, needs_two_numbers_a_side_and_reads_spread_free_samples_plainly) {
    // A side with fewer than two numbers has no variance, so the result is empty and must be
    // tested before it is read.
    EXPECT_FALSE(welch_test(of({1}), of({1, 2}), 0.99));
    EXPECT_FALSE(welch_test(of({1, NAN}), of({1, 2}), 0.99));  // the NaN is left out: one number
    // Without spread on either side the t statistic would divide by zero. Equal means are read as
    // p = 1 and different means as p = 0, so no NaN reaches the caller.
    EXPECT_EQ(welch_test(of({1, 1, 1}), of({1, 1}), 0.99)->p_value, 1.0);
    EXPECT_EQ(welch_test(of({1, 1, 1}), of({2, 2}), 0.99)->p_value, 0.0);
}

TEST(holm_adjusted, steps_down_and_keeps_the_order_given) {
    // In ascending order the p-values are multiplied by 4, 3, 2 and 1: 0.005 gives 0.02, 0.01
    // gives 0.03, 0.03 gives 0.06 and 0.04 gives 0.04. The last is raised to 0.06, because an
    // adjusted value may not fall below the one before it. The results go back to the positions of
    // their inputs.
    const std::vector<double> adjusted = holm_adjusted({0.01, 0.04, 0.03, 0.005});
    const std::vector<double> expected{0.03, 0.06, 0.06, 0.02};
    ASSERT_EQ(adjusted.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(adjusted[i], expected[i], 1e-15) << i;
    // Twice 0.6 is 1.2, which is capped at 1, and 0.9 is then raised to the same value.
    EXPECT_EQ(holm_adjusted({0.6, 0.9}), (std::vector<double>{1.0, 1.0}));
}

// Saturated points whose runs take a few milliseconds: the buffers stay
// full, so every figure the model covers has a mean. With m = 8 up to eight
// requests of a frame are uncollided, so k = 4 blocks some of them.
std::string saturated_study(int k, int seed, const std::string& sweep = "N-user = [5, 10]") {
    // Just k, the seed and the sweep line vary, so two studies made here agree in the rest of
    // their base. The sweep overrides the N-user of the base, and a sweep with one value makes a
    // study of one point.
    std::ostringstream text;
    text << "[base]\nW_0 = 8\nr = 3\nR = 5\nN-user = 5\nm-request-slot = 8\nk-data-slot = " << k
         << "\nbuffer_size = 5\narrival_rate = 5000\ntransient-time = 0.05\nsimulation-time = 0.4\n[sweep]\n" << sweep
         << "\n[replications]\ncount = 5\nseed = " << seed << "\n";
    return text.str();
}

class compare_studies_test : public ::testing::Test {
protected:
    testing::scratch_directory scratch;

    // The name decides both the file and the database beside it, so studies of one test need
    // different names. Otherwise the second would overwrite the first file and share its stored
    // runs.
    std::filesystem::path study(const std::string& name, const std::string& text) {
        const std::filesystem::path path = testing::write_file(scratch / (name + ".toml"), text);
        std::ostringstream out, err;
        EXPECT_EQ(run_study({{path, std::nullopt}, 4, false, false, std::nullopt}, out, err), 0) << err.str();
        return path;
    }

    // Replaces the content of out with the normal output followed by the errors, so a test can
    // search for a report or a refusal in the same string.
    int compare(const compare_command& c, std::string& out) {
        std::ostringstream text, err;
        const int status = compare_studies(c, text, err);
        out = text.str() + err.str();
        return status;
    }
};

// Two studies of the same points with other seeds differ by chance alone:
// over ten pairs, Holm's correction keeps every pair's chance of any false
// alarm below alpha, so with 0.01 none is expected.
TEST_F(compare_studies_test, finds_no_difference_between_seeds_of_the_same_points) {
    int alarms = 0;
    for (int pair = 0; pair < 10; ++pair) {
        const std::string number = std::to_string(pair);
        // The seeds of a pair start 49 apart and those of successive pairs 100 apart, while a
        // study uses 5. No two studies share a seed; if they did, they would hold identical runs
        // and agree for no statistical reason.
        const auto a = study(std::string("a").append(number), saturated_study(4, -1 - 100 * pair));
        const auto b = study(std::string("b").append(number), saturated_study(4, -50 - 100 * pair));
        std::string out;
        const int status = compare({{a, std::nullopt}, study_location{b, std::nullopt}, {}, 0.01, 0.02}, out);
        // A failed comparison has a status of its own, which must be ruled out before the status
        // is added up as 0 or 1 alarm.
        ASSERT_NE(status, compare_failed) << out;
        alarms += status;
        EXPECT_EQ(out.find("only in"), std::string::npos) << out;
    }
    EXPECT_EQ(alarms, 0);
}

TEST_F(compare_studies_test, finds_one_data_slot_more_on_a_blocking_point) {
    // Both studies use the same seeds and differ in k alone. As k belongs to the base and not to
    // the sweep, the points still pair up by N-user and the difference is reported once for the
    // studies. One point and one figure make one test, so Holm's correction multiplies its p-value
    // by 1.
    const auto a = study("k4", saturated_study(4, -1, "N-user = [20]"));
    const auto b = study("k5", saturated_study(5, -1, "N-user = [20]"));
    std::string out;
    EXPECT_EQ(compare({{a, std::nullopt}, study_location{b, std::nullopt}, {"blocking_prob"}, 0.01, 0.02}, out), 1);
    EXPECT_NE(out.find("A and B differ in k-data-slot: 4 in A, 5 in B\n"), std::string::npos) << out;
    EXPECT_NE(out.find("1 test, 1 significant at alpha 0.01 after Holm's correction\n"), std::string::npos) << out;
}

TEST_F(compare_studies_test, names_the_points_in_one_study_only) {
    // Points are paired by their values, not by their index: N-user = 10 is point 1 in A and point
    // 0 in B. It is the one shared point, so one figure gives one test. The numbers in the "only
    // in" lines are those of the study named.
    const auto a = study("a", saturated_study(4, -1, "N-user = [5, 10]"));
    const auto b = study("b", saturated_study(4, -7, "N-user = [10, 15]"));
    std::string out;
    compare({{a, std::nullopt}, study_location{b, std::nullopt}, {"contention_prob"}, 0.01, 0.02}, out);
    EXPECT_NE(out.find("only in A: point 0 (N-user = 5)\n"), std::string::npos) << out;
    EXPECT_NE(out.find("only in B: point 1 (N-user = 15)\n"), std::string::npos) << out;
    EXPECT_NE(out.find("1 test, "), std::string::npos) << out;
}

TEST_F(compare_studies_test, holds_a_study_against_the_model_by_the_tolerance) {
    const auto a = study("a", saturated_study(4, -1));
    std::string out;
    // No second study means a comparison with the model. Two points with two figures make the 4
    // compared.
    EXPECT_EQ(compare({{a, std::nullopt}, std::nullopt, {"contention_prob", "service_time"}, 0.01, 0.5}, out), 0)
        << out;
    EXPECT_NE(out.find("4 figures compared, 0 outside the relative tolerance 0.5\n"), std::string::npos) << out;
    // A simulated mean won't come within a billionth of the model, so the same data now counts as
    // different: status 1, not a failure.
    EXPECT_EQ(compare({{a, std::nullopt}, std::nullopt, {"contention_prob"}, 0.01, 1e-9}, out), 1) << out;
    // The tolerance must lie above 0 and may be at most 1. A bad option and, below, a study file
    // that doesn't exist both give compare_failed, which keeps them apart from a real difference.
    EXPECT_EQ(compare({{a, std::nullopt}, std::nullopt, {}, 0.01, 0}, out), compare_failed);
    EXPECT_NE(out.find("--tolerance 0: write a number with 0 < tolerance <= 1"), std::string::npos) << out;
    EXPECT_EQ(compare({{scratch / "none.toml", std::nullopt}, std::nullopt, {}, 0.01, 0.02}, out), compare_failed);
}

// Every reader of the model at a point shows the same prediction: the
// summary's column, both exports and the plot's line all carry predict()'s
// value for the point's parameters.
TEST_F(compare_studies_test, summary_export_and_plot_carry_the_models_own_values) {
    const auto a = study("a", saturated_study(4, -1));
    // Point 1 is N-user = 10. The expected value comes straight from predict(), not from one of
    // the readers, so an error shared by all of them would still show.
    run_parameters p = parameters_from(plan_points(read_study_file(a)).points[1].values);
    const model_prediction m = predict(p);
    const double contention = *m.value(figure::contention_prob);

    std::ostringstream table, err;
    ASSERT_EQ(show_summary({a, std::nullopt}, {"contention_prob", "z"}, table, err, true), 0) << err.str();
    EXPECT_NE(table.str().find("model  rel_diff  out"), std::string::npos) << table.str();
    // The table carries the value as report_text writes it, while the exports below must read back
    // as exactly the same double.
    EXPECT_NE(table.str().find(report_text(contention)), std::string::npos) << table.str();

    std::ostringstream csv, json;
    ASSERT_EQ(export_results({{a, std::nullopt}, "csv", true, false, true}, csv, err), 0) << err.str();
    ASSERT_EQ(export_results({{a, std::nullopt}, "json", true, false, true}, json, err), 0) << err.str();
    std::istringstream lines(csv.str());
    std::string header, first, second;
    std::getline(lines, header);
    std::getline(lines, first);
    // The rows follow the header in point order, so the second one is point 1. After this, first
    // serves as a buffer for the cells.
    std::getline(lines, second);
    std::vector<std::string> names, cells;
    for (std::istringstream h(header); std::getline(h, first, ',');) names.push_back(first);
    for (std::istringstream row(second); std::getline(row, first, ',');) cells.push_back(first);
    const auto column = std::find(names.begin(), names.end(), "contention_prob_model") - names.begin();
    // A missing column leaves the index at names.size(), which this stops before cells is read out
    // of bounds.
    ASSERT_LT(static_cast<std::size_t>(column), cells.size());
    EXPECT_EQ(std::stod(cells[static_cast<std::size_t>(column)]), contention);
    const auto z_column = std::find(names.begin(), names.end(), "z_model") - names.begin();
    // The model gives no value for z. That must show as an empty cell in CSV and as null in JSON,
    // never as a 0 that could pass for a prediction.
    EXPECT_EQ(cells.at(static_cast<std::size_t>(z_column)), "");
    const nlohmann::json exported = nlohmann::json::parse(json.str());
    EXPECT_EQ(exported["points"][1]["model"]["figures"]["contention_prob"].get<double>(), contention);
    EXPECT_TRUE(exported["points"][1]["model"]["figures"]["z"].is_null());
    EXPECT_EQ(exported["points"][1]["model"]["regime"], "saturated");
    EXPECT_NE(export_results({{a, std::nullopt}, "csv", false, false, true}, csv, err), 0);

    // The skip comes this late so that the checks of the summary and the exports still run on a
    // machine without gnuplot.
    if (!find_gnuplot()) GTEST_SKIP() << "gnuplot is not installed";
    plot_command plot;
    plot.location = {a, std::nullopt};
    plot.x = "N-user";
    plot.y = "contention_prob";
    plot.output = scratch / "contention.svg";
    plot.keep_script = scratch / "contention.gp";
    plot.model = true;
    std::ostringstream out;
    ASSERT_EQ(draw_plot(plot, out, err), 0) << err.str();
    const std::string script = testing::read_file(scratch / "contention.gp");
    // The model's line has its own data block with one row per N-user, 5 and then 10, written with
    // exact_text so that the plot loses no digits.
    EXPECT_NE(script.find("$model0 << EOD\n5 "), std::string::npos) << script;
    EXPECT_NE(script.find("\n10 " + exact_text(contention) + "\nEOD\n"), std::string::npos) << script;
    EXPECT_NE(script.find("dashtype 2 title 'contention_prob (model)'"), std::string::npos) << script;
    EXPECT_TRUE(std::filesystem::exists(scratch / "contention.svg"));
    plot.y = "uncollided_distribution";
    // With the model still asked for, a distribution as y is refused with status 1.
    EXPECT_EQ(draw_plot(plot, out, err), 1);
}

}  // namespace
}  // namespace resmac::study
