/*
 * Checks the mean, 95% half-width and sample count that the study commands work out for each index
 * of a run's distributions. The fixture plans a small study and stores hand-made records in place
 * of simulated ones, so the expected numbers follow from a few fractions and two t quantiles. The
 * tests then go through export_results and show_summary, which read that store back and write long
 * CSV, nested JSON or a text table. Missing data runs through all of it: a failed run, a value
 * that is not a number and a point without runs must lower n or leave a gap, not distort a mean.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>

#include <nlohmann/json.hpp>

#include "study/commands/export_command.hpp"
#include "study/commands/summary_command.hpp"
#include "study/reports/plot.hpp"
#include "study/store/result_store.hpp"
#include "test_support.hpp"

namespace resmac::study {
namespace {

// Stands for a value a run could not give; it has to stay out of both the mean and n.
const double nan = std::numeric_limits<double>::quiet_NaN();
// t(0.975, n - 1) for three and two samples, as a table of Student's t gives them.
const double t2 = 4.302653;
// The digit in the name is the degrees of freedom, n - 1, so t1 goes with two samples and t2 with
// three.
const double t1 = 12.706205;
// The tables' six decimals.
const double table_precision = 1e-6;

// The lists for re-attempts start at re-attempt 1, so offsets[0] and mean_offsets[0] belong
// together. Three attempts leave two re-attempts.
struct hand_run {
    std::vector<double> q;                     // Q[0..2]
    std::vector<std::vector<double>> offsets;  // K[f] of re-attempts 1 and 2
    std::vector<double> mean_offsets;
    std::vector<double> success;               // attempts 1..3
    std::vector<double> share;
    double loss;
};

// Point 0 (N-user = 2) holds three done runs with the distributions below and a
// failed fourth; point 1 has no run. The values are exact in binary, so every
// mean and spread below is exact too.
class distribution_summary : public ::testing::Test {
protected:
    // Declared before study, whose initializer writes a file into it; members are initialized in
    // the order of declaration.
    testing::scratch_directory scratch;
    std::filesystem::path study = testing::write_file(scratch / "d.toml", with_three_attempts(testing::quick_base) +
                                                                              "[sweep]\nN-user = [2, 3]\n"
                                                                              "[replications]\ncount = 4\n");

    // Cuts the base study down to three attempts to match the lists in hand_run. The base must
    // contain the text "R = 5": without it find returns npos and replace throws.
    static std::string with_three_attempts(std::string base) { return base.replace(base.find("R = 5"), 5, "R = 3"); }

    void SetUp() override {
        const study_plan plan = plan_study(read_study_file(study));
        // The first offset of re-attempt 2 is not a number in the third run, so that index has two
        // samples while its neighbours have three.
        const std::vector<hand_run> runs{
            {{0.5, 0.25, 0.25}, {{0.5, 0.5}, {0.25, 0.25, 0.25, 0.25}}, {1.5, 2.5}, {0.5, 0.25, 0.25}, {0.5, 0.25, 0.25}, 0.125},
            {{0.75, 0.125, 0.125}, {{0.5, 0.5}, {0.5, 0.25, 0.125, 0.125}}, {1.5, 2}, {0.75, 0.125, 0.125}, {0.5, 0.25, 0.25}, 0.25},
            {{0.25, 0.375, 0.375}, {{0.5, 0.5}, {nan, 0.25, 0.375, 0.375}}, {1.5, 3}, {0.25, 0.375, 0.375}, {0.5, 0.25, 0.25}, 0.375},
        };
        std::vector<run_record> records;
        // The plan lists the replications of a point together, so its first four runs are point 0
        // with replications 0 to 3.
        for (std::size_t i = 0; i < runs.size(); ++i) {
            run_record record;
            record.parameters = plan.runs[i].parameters;
            record.replication = plan.runs[i].replication;
            // The plain figures are not under test here; they only need to be numbers.
            record.results.figures.fill(1.0);
            record.results.uncollided_distribution = runs[i].q;
            for (std::size_t j = 0; j < 2; ++j) record.results.reattempts.push_back({runs[i].offsets[j], runs[i].mean_offsets[j]});
            record.results.success_by_attempt = runs[i].success;
            record.results.attempt_share = runs[i].share;
            record.results.max_attempt_loss_prob = runs[i].loss;
            records.push_back(record);
        }
        // The failed run belongs to the same point and holds no distributions. The tests expect n
        // = 3 although four runs are stored, which shows that it is not counted.
        run_record failed;
        failed.parameters = plan.runs[3].parameters;
        failed.replication = 3;
        failed.status = run_status::failed;
        failed.results.figures.fill(nan);
        failed.results.max_attempt_loss_prob = nan;
        records.push_back(failed);
        // The temporary store is closed at the end of this statement, before a test opens it. The
        // name has to be that of the study file with .sqlite, because the commands below are given
        // no database path.
        result_store::open_for_writing(scratch / "d.sqlite").insert(records);
    }

    // The long CSV is asked for with distributions set. The JSON test leaves it off and still
    // finds the distributions nested under each point.
    std::string exported(bool distributions, const char* format) {
        std::ostringstream out, err;
        export_command command{{study, std::nullopt}, format, true, distributions};
        EXPECT_EQ(export_results(command, out, err), 0) << err.str();
        return out.str();
    }
};

// A plain split that knows no quoting. getline yields nothing after a final comma, so "a," gives
// one field; the caller appends a comma to keep an empty last field.
std::vector<std::string> fields_of(const std::string& line) {
    std::vector<std::string> fields;
    std::istringstream in(line);
    for (std::string field; std::getline(in, field, ',');) fields.push_back(field);
    return fields;
}

TEST_F(distribution_summary, long_csv_gives_each_index_its_mean_half_width_and_n) {
    std::istringstream csv(exported(true, "csv"));
    std::string line;
    std::getline(csv, line);
    EXPECT_EQ(line, "point,W_0,r,R,N-user,m-request-slot,k-data-slot,buffer_size,arrival_rate,seed,transient-time,"
                    "simulation-time,series_frames,backoff,scheduler,traffic,request_error,backoff_base,on_time,"
                    "off_time,batch_mean,figure,index,mean,ci95,n");
    std::map<std::string, std::vector<std::string>> rows;  // "figure index" -> mean, ci95, n
    std::size_t count = 0;
    while (std::getline(csv, line)) {
        const std::vector<std::string> f = fields_of(line + ",");
        ASSERT_EQ(f.size(), 26u) << line;
        EXPECT_EQ(f[0], "0") << "point 1 has no run, so no distribution";
        EXPECT_EQ(f[4], "2");
        // Column 0 is the point and columns 1 to 20 are the parameters, so the figure is column
        // 21, its index 22, and mean, ci95 and n follow.
        rows[f[21] + " " + f[22]] = {f[23], f[24], f[25]};
        // Counted apart from the map, in which a repeated figure and index would overwrite the
        // first row unseen.
        ++count;
    }
    // Q[0..2], K of re-attempt 1 (2) and 2 (4), two means of K^j, three success
    // and three attempt shares, and the loss.
    EXPECT_EQ(count, 3u + 2 + 4 + 2 + 3 + 3 + 1);
    // The tolerance is relative to the half-width, so an expected width of 0 must be met exactly.
    // The key is checked first because rows[key] would otherwise insert an empty entry.
    const auto near = [&](const std::string& key, double mean, double half_width, const char* n) {
        ASSERT_EQ(rows.count(key), 1u) << key;
        EXPECT_DOUBLE_EQ(std::stod(rows[key][0]), mean) << key;
        if (std::isnan(half_width))
            EXPECT_EQ(rows[key][1], "") << key;
        else
            EXPECT_NEAR(std::stod(rows[key][1]), half_width, table_precision * half_width) << key;
        EXPECT_EQ(rows[key][2], n) << key;
    };
    // Q[0]: 0.5, 0.75, 0.25: s = 0.25. Q[1]: 0.25, 0.125, 0.375: s = 0.125.
    near("uncollided_distribution 0", 0.5, t2 * 0.25 / std::sqrt(3.0), "3");
    near("uncollided_distribution 1", 0.25, t2 * 0.125 / std::sqrt(3.0), "3");
    // The index 1:2 is re-attempt 1, offset 2. The three runs agree on 0.5 there, so the spread
    // and the interval are zero.
    near("reattempt_offset_shares 1:2", 0.5, 0, "3");
    // K[1] of re-attempt 2: 0.25, 0.5 and a value that is not a number: n = 2, s = 0.25 / sqrt(2).
    near("reattempt_offset_shares 2:1", 0.375, t1 * (0.25 / std::sqrt(2.0)) / std::sqrt(2.0), "2");
    // The samples 2.5, 2 and 3 have s = 0.5, which gives 4.302653 * 0.5 / sqrt(3) = 1.24207, the
    // figure the text table shows as well.
    near("reattempt_mean_offsets 2", 2.5, t2 * 0.5 / std::sqrt(3.0), "3");
    near("success_by_attempt 1", 0.5, t2 * 0.25 / std::sqrt(3.0), "3");
    near("attempt_share 3", 0.25, 0, "3");
    // The loss is one value per run and has an empty index, hence the key that ends in a space.
    near("max_attempt_loss_prob ", 0.25, t2 * 0.125 / std::sqrt(3.0), "3");
}

TEST_F(distribution_summary, json_nests_them_by_index_and_reattempt) {
    const auto document = nlohmann::json::parse(exported(false, "json"));
    const auto& d = document["points"][0]["distributions"];
    EXPECT_EQ(d["uncollided_distribution"].size(), 3u);
    // Positions in the lists start at 0, but the labels differ: i starts at 0, while reattempt,
    // offset and attempt start at 1.
    EXPECT_EQ(d["uncollided_distribution"][1]["i"], 1);
    EXPECT_DOUBLE_EQ(d["uncollided_distribution"][1]["mean"].get<double>(), 0.25);
    EXPECT_EQ(d["reattempt_offset_shares"][1]["reattempt"], 2);
    EXPECT_EQ(d["reattempt_offset_shares"][1]["offsets"][0]["offset"], 1);
    EXPECT_EQ(d["reattempt_offset_shares"][1]["offsets"][0]["n"], 2);
    // (0.25 + 0.5) / 2: the sum is divided by the two numbers present, not by the three runs.
    EXPECT_DOUBLE_EQ(d["reattempt_offset_shares"][1]["offsets"][0]["mean"].get<double>(), 0.375);
    EXPECT_EQ(d["success_by_attempt"][2]["attempt"], 3);
    EXPECT_NEAR(d["max_attempt_loss_prob"]["ci95"].get<double>(), t2 * 0.125 / std::sqrt(3.0), table_precision);
    // Nothing stored at point 1: empty lists and a loss without a mean.
    const auto& empty = document["points"][1]["distributions"];
    // JSON keeps the point with nothing in it, whereas the long CSV and the text table leave it
    // out.
    EXPECT_TRUE(empty["uncollided_distribution"].empty());
    EXPECT_TRUE(empty["max_attempt_loss_prob"]["mean"].is_null());
    EXPECT_EQ(empty["max_attempt_loss_prob"]["n"], 0);
}

TEST_F(distribution_summary, the_summary_table_lists_them_by_point_and_index) {
    std::ostringstream out, err;
    ASSERT_EQ(show_summary({study, std::nullopt}, {"reattempt_mean_offsets", "max_attempt_loss_prob"}, out, err), 0)
        << err.str();
    // The whole text is compared, so column widths and alignment count too. The only parameter
    // column is the swept one, and the loss table has no index column.
    EXPECT_EQ(out.str(),
              "reattempt_mean_offsets: mean frame offset of re-attempt j (mean of K^j)\n"
              "point  N-user  reattempt  mean     ci95  n\n"
              "    0       2          1   1.5        0  3\n"
              "    0       2          2   2.5  1.24207  3\n"
              "\n"
              "max_attempt_loss_prob: probability of loss due to max attempt exceeded\n"
              "point  N-user  mean      ci95  n\n"
              "    0       2  0.25  0.310517  3\n")
        << "a point without runs has no rows";
}

}  // namespace
}  // namespace resmac::study
