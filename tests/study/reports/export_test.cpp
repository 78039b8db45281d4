/*
 * Exports a small study as CSV and JSON, reads the text back with a parser and compares it with
 * the records held in memory. The fixture simulates three of four planned runs, plants a missing
 * figure and an awkward message in them, and stores them out of order. Since the exports follow
 * the plan, stored[i] then answers to CSV row i + 1 (row 0 is the header) and to JSON run i. The
 * run exports list stored runs, while the summary exports list points, including the one that is
 * only half done.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>

#include <nlohmann/json.hpp>

#include "study/reports/export.hpp"
#include "study/plan/number_text.hpp"
#include "study/running/runner.hpp"
#include "test_support.hpp"

namespace resmac::study {
namespace {

const double nan = std::numeric_limits<double>::quiet_NaN();
// The position of the total delay in a record's array of figures.
const auto delay = static_cast<std::size_t>(figure::total_delay);

// Splits CSV text into rows of fields, undoing the quoting.
std::vector<std::vector<std::string>> parse_csv(const std::string& text) {
    // There is always an open last row: a newline closes it and starts another. The text must
    // therefore end with a newline, or the final pop_back would drop a row with data in it.
    std::vector<std::vector<std::string>> rows(1);
    std::string field;
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            // Two quotes inside a quoted field stand for one, and the extra step of i skips the
            // second. So "a ""b""" reads as a "b", and the closing quote is one that no other
            // quote follows.
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') field += text[++i];
            else if (c == '"') quoted = false;
            else field += c;
        } else if (c == '"') {
            // From here to the closing quote, commas and newlines are ordinary characters of the
            // field.
            quoted = true;
        } else if (c == ',') {
            rows.back().push_back(field);
            field.clear();
        } else if (c == '\n') {
            rows.back().push_back(field);
            field.clear();
            rows.emplace_back();
        } else {
            field += c;
        }
    }
    rows.pop_back();  // after the last newline
    return rows;
}

// A name that is not in the header gives header.size(), which is past the end of a row, so the
// name has to be one of the columns.
std::size_t column(const std::vector<std::string>& header, const std::string& name) {
    return static_cast<std::size_t>(std::find(header.begin(), header.end(), name) - header.begin());
}

// Two points, two replications; point 1 replication 1 not run yet, and one
// delay is not a number.
class export_test : public ::testing::Test {
protected:
    // Two points with two replications make four runs, ordered by point first: runs 0 and 1 are
    // point 0, runs 2 and 3 are point 1.
    study_plan plan = plan_study(parse_study(
        std::string(testing::quick_base) + "[sweep]\narrival_rate = [50, 120.5]\n[replications]\ncount = 2\n",
        "study.toml"));
    std::vector<run_record> stored;
    testing::scratch_directory scratch;
    std::filesystem::path db = scratch / "study.sqlite";

    void SetUp() override {
        // These are real simulations; the figures are not known beforehand, so the tests compare
        // exports with these records rather than with fixed numbers.
        for (std::size_t i = 0; i < 3; ++i) stored.push_back(execute_run(plan.runs[i]));
        stored[1].results.figures[delay] = nan;
        // A comma, a quote and a newline are the characters that force a CSV field into quotes,
        // and a newline also tests that a row may span lines.
        stored[2].message = "a line, with \"quotes\"\nand a second";
        // Stored out of plan order: the exports follow the plan all the same.
        result_store::open_for_writing(db).insert({stored[2], stored[0], stored[1]});
    }
    // Opens the database anew, so a test that inserts more runs first will see them.
    result_store store() { return result_store::open_existing(db); }
};

TEST_F(export_test, csv_has_every_stored_run_of_the_study) {
    std::ostringstream out;
    result_store results = store();
    write_runs_csv(out, plan, results);
    const auto rows = parse_csv(out.str());
    ASSERT_EQ(rows.size(), 4u);
    const auto& header = rows[0];
    // The first 23 columns are checked in order; the figures, message and lists after them are
    // looked up by name.
    EXPECT_EQ(std::vector<std::string>(header.begin(), header.begin() + 23),
              (std::vector<std::string>{"point", "W_0", "r", "R", "N-user", "m-request-slot", "k-data-slot",
                                        "buffer_size", "arrival_rate", "seed", "transient-time", "simulation-time",
                                        "series_frames", "backoff", "scheduler", "traffic", "request_error", "backoff_base", "on_time",
                                        "off_time", "batch_mean", "replication", "status"}));
    // The model's own rules by name; the values no rule of the run uses are empty.
    EXPECT_EQ(rows[1][column(header, "backoff")], "binary-exponential");
    EXPECT_EQ(rows[1][column(header, "traffic")], "poisson");
    EXPECT_EQ(rows[1][column(header, "request_error")], "0");
    EXPECT_EQ(rows[1][column(header, "on_time")], "");
    // Each row must be as wide as the header, empty fields included, or the lookups by column name
    // would land on the wrong field.
    for (const auto& row : rows) ASSERT_EQ(row.size(), header.size());
    EXPECT_EQ(rows[3][column(header, "point")], "1");
    EXPECT_EQ(rows[3][column(header, "arrival_rate")], "120.5");
    // Row 2 is replication 1 of point 0; the replications of a point differ in their seed.
    EXPECT_EQ(rows[2][column(header, "seed")], "-2");
    EXPECT_EQ(rows[2][column(header, "total_delay")], "") << "not a number is an empty field";
    EXPECT_EQ(rows[1][column(header, "total_delay")], exact_text(stored[0].results.figures[delay]));
    EXPECT_EQ(rows[3][column(header, "message")], stored[2].message);
    // A list sits in one CSV field as a JSON array. Its commas are why the field has to be quoted,
    // and parse_csv has undone that by now.
    const auto shares = nlohmann::json::parse(rows[1][column(header, "uncollided_distribution")]);
    ASSERT_EQ(shares.size(), stored[0].results.uncollided_distribution.size());
    // Compared without a tolerance: the text must read back as the very same double.
    EXPECT_EQ(shares[0].get<double>(), stored[0].results.uncollided_distribution[0]);
    const auto offsets = nlohmann::json::parse(rows[1][column(header, "reattempt_offset_shares")]);
    EXPECT_EQ(offsets.size(), stored[0].results.reattempts.size());
}

TEST_F(export_test, json_holds_the_runs_with_null_for_not_a_number) {
    std::ostringstream out;
    result_store results = store();
    write_runs_json(out, plan, results);
    const auto document = nlohmann::json::parse(out.str());
    // The title is the name that was handed to parse_study.
    EXPECT_EQ(document["study"], "study.toml");
    const auto& runs = document["runs"];
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[1]["replication"], 1);
    EXPECT_EQ(runs[1]["parameters"]["seed"], -2);
    EXPECT_EQ(runs[2]["parameters"]["arrival_rate"], 120.5);
    // JSON has no way to write NaN, so the key stays and its value is null.
    EXPECT_TRUE(runs[1]["figures"]["total_delay"].is_null());
    EXPECT_EQ(runs[0]["figures"]["total_delay"].get<double>(), stored[0].results.figures[delay]);
    EXPECT_EQ(runs[2]["message"], stored[2].message);
    EXPECT_EQ(runs[0]["reattempts"].size(), stored[0].results.reattempts.size());
    EXPECT_EQ(runs[0]["reattempts"][0]["mean_offset"].get<double>(), stored[0].results.reattempts[0].mean_offset);
    // The base study allows five attempts, R = 5, and there is one share for each.
    EXPECT_EQ(runs[0]["attempt_share"].size(), 5u);
    // The missing delay still counts here, because a null keeps its key in the object.
    EXPECT_EQ(runs[0]["figures"].size(), figure_count);
}

TEST_F(export_test, summary_csv_and_json_agree_on_means_and_counts) {
    result_store results = store();
    std::vector<figure> figures;
    for (const figure_info& f : figure_table()) figures.push_back(f.id);
    const std::vector<point_summary> summaries = summarise(plan, results, figures);
    std::ostringstream csv, json;
    write_summary_csv(csv, plan, summaries);
    write_summary_json(json, plan, summaries);
    const auto rows = parse_csv(csv.str());
    const auto document = nlohmann::json::parse(json.str());
    // A header and one row per point, where the export of runs has a row per run.
    ASSERT_EQ(rows.size(), 3u);
    ASSERT_EQ(document["points"].size(), 2u);
    const auto& header = rows[0];
    for (const auto& row : rows) ASSERT_EQ(row.size(), header.size());
    EXPECT_EQ(rows[1][column(header, "runs_done")], "2");
    // Both runs of point 0 are done, but one has no delay, so this figure has a single sample. Its
    // mean is then that sample, unrounded.
    EXPECT_EQ(rows[1][column(header, "total_delay_n")], "1");
    EXPECT_EQ(rows[1][column(header, "total_delay_mean")], exact_text(stored[0].results.figures[delay]));
    EXPECT_EQ(rows[1][column(header, "total_delay_ci95")], "") << "one sample gives no interval";
    // The replications column is what the plan asks for and runs_done is what the store holds;
    // they differ at point 1.
    EXPECT_EQ(rows[2][column(header, "replications")], "2");
    EXPECT_EQ(rows[2][column(header, "runs_done")], "1");
    const auto& first = document["points"][0];
    EXPECT_EQ(first["runs_done"], 2);
    EXPECT_EQ(first["figures"]["total_delay"]["n"], 1);
    EXPECT_TRUE(first["figures"]["total_delay"]["ci95"].is_null());
    // The missing delay costs only the delay a sample: other figures of the same run keep theirs.
    EXPECT_EQ(first["figures"]["queue_utilization"]["n"], 2);
    EXPECT_EQ(first["figures"]["queue_utilization"]["ci95"].get<double>(),
              summaries[0].figures[static_cast<std::size_t>(figure::queue_utilization)].half_width);
}

TEST_F(export_test, json_replaces_bytes_that_are_not_utf8_and_csv_keeps_them) {
    // A study file named in Latin-1 ("caf\xe9") and a message with a stray byte.
    const std::string latin1 = "caf\xe9.toml";
    // The same sweep under another name, so the runs already stored by SetUp belong to this plan
    // too.
    study_plan named = plan_study(parse_study(
        std::string(testing::quick_base) + "[sweep]\narrival_rate = [50, 120.5]\n[replications]\ncount = 2\n", latin1));
    run_record odd = execute_run(named.runs[3]);
    // The bytes FF and FE occur nowhere in valid UTF-8.
    odd.message = "bad \xff\xfe byte";
    // This fills the one gap that SetUp left, which makes the odd run the fourth in plan order,
    // runs[3] below.
    result_store::open_for_writing(db).insert({odd});
    result_store results = store();
    std::vector<figure> figures;
    for (const figure_info& f : figure_table()) figures.push_back(f.id);
    const std::vector<point_summary> summaries = summarise(named, results, figures);

    std::ostringstream runs_json, summary_json, runs_csv;
    write_runs_json(runs_json, named, results);
    write_summary_json(summary_json, named, summaries);
    write_runs_csv(runs_csv, named, results);
    for (const std::string& text : {runs_json.str(), summary_json.str()}) {
        nlohmann::json document;
        // The parser rejects invalid UTF-8, so parsing without an exception is itself part of the
        // check.
        ASSERT_NO_THROW(document = nlohmann::json::parse(text)) << text;
        EXPECT_EQ(document["study"], "caf\xef\xbf\xbd.toml") << "U+FFFD in place of the Latin-1 byte";
    }
    const auto document = nlohmann::json::parse(runs_json.str());
    // EF BF BD is U+FFFD in UTF-8. The two stray bytes are replaced one by one and give two of
    // them.
    EXPECT_EQ(document["runs"][3]["message"], "bad \xef\xbf\xbd\xef\xbf\xbd byte");
    EXPECT_NE(runs_csv.str().find("bad \xff\xfe byte"), std::string::npos) << "CSV keeps the bytes";
}

}  // namespace
}  // namespace resmac::study
