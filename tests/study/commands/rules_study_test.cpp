// A study that sweeps the protocol's rules: every reader (the store, shares
// and merge, summaries, exports, plots) names the rules of each run, and a
// run through shares holds what the same study holds run on one machine.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "model/tables/figure_table.hpp"
#include "study/programs.hpp"
#include "study/reports/gnuplot_process.hpp"
#include "test_support.hpp"

namespace resmac::study {
namespace {

using testing::raw_value;
using testing::run_child;
namespace fs = std::filesystem;

// Three backoff rules by two traffics by two sizes, on-off with its means.
const std::string rules_study = std::string(testing::quick_base) +
                                "on_time = 0.05\noff_time = 0.2\n"
                                "[sweep]\nbackoff = [\"binary-exponential\", \"linear\", \"constant\"]\n"
                                "traffic = [\"poisson\", \"on-off\"]\nN-user = [3, 8]\n"
                                "[replications]\ncount = 2\nseed = -5\n";

class rules_study_test : public ::testing::Test {
protected:
    testing::child_result tool(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), RESMAC_STUDY_EXE);
        return run_child(arguments);
    }
    std::string summary_of(const fs::path& database) {
        const auto shown = tool({"summary", study_.string(), "--db", database.string()});
        EXPECT_EQ(shown.exit_code, 0) << shown.err;
        return shown.out;
    }

    testing::scratch_directory scratch_;
    fs::path study_ = testing::write_file(scratch_ / "rules.toml", rules_study);
    fs::path local_ = scratch_ / "local.sqlite";
    fs::path merged_ = scratch_ / "merged.sqlite";
    fs::path shares_ = scratch_ / "shares";
};

TEST_F(rules_study_test, runs_locally_and_through_shares_and_merge_to_the_same_runs) {
    const auto local = tool({"run", study_.string(), "--db", local_.string()});
    ASSERT_EQ(local.exit_code, 0) << local.err;
    for (const char* share : {"0/3", "1/3", "2/3"}) {
        const auto ran = tool({"run", study_.string(), "--shard", share, "--out", shares_.string()});
        ASSERT_EQ(ran.exit_code, 0) << ran.err;
    }
    const auto merged = tool({"merge", study_.string(), "--db", merged_.string(), shares_.string()});
    ASSERT_EQ(merged.exit_code, 0) << merged.err;
    EXPECT_EQ(merged.out, "merged 24 new records into " + merged_.string() + "; 0 held already\n");
    testing::expect_same_runs(merged_, local_);
    EXPECT_EQ(summary_of(merged_), summary_of(local_));

    // Each run names its rules; on_time is not applicable to the Poisson runs.
    EXPECT_EQ(raw_value(local_, "SELECT group_concat(rules, ' | ') FROM (SELECT DISTINCT backoff || ' ' || traffic "
                                "|| ' ' || IFNULL(on_time, 'n/a') AS rules FROM runs ORDER BY rules)"),
              "binary-exponential on-off 0.05 | binary-exponential poisson n/a | constant on-off 0.05 | "
              "constant poisson n/a | linear on-off 0.05 | linear poisson n/a");
    // The traffic changes what is simulated at every point.
    EXPECT_EQ(raw_value(local_, "SELECT count(*) FROM runs a JOIN runs b ON a.backoff = b.backoff AND "
                                "a.num_users = b.num_users AND a.seed = b.seed AND a.traffic < b.traffic AND "
                                "a.total_delay = b.total_delay"),
              "0");

    const std::string summary = summary_of(local_);
    EXPECT_NE(summary.find("point             backoff  traffic  N-user  runs"), std::string::npos) << summary;
    EXPECT_NE(summary.find("\n   11            constant   on-off       8   2/2"), std::string::npos) << summary;
}

TEST_F(rules_study_test, plots_one_line_per_rule_and_refuses_a_rule_on_x) {
    ASSERT_EQ(tool({"run", study_.string(), "--db", local_.string()}).exit_code, 0);
    const fs::path script = scratch_ / "by-rule.gp";
    const auto on_x = tool({"plot", study_.string(), "--db", local_.string(), "--x", "backoff", "--y", "total_delay",
                            "--where", "traffic=on-off", "--where", "N-user=3", "-o", (scratch_ / "x.svg").string()});
    EXPECT_NE(on_x.exit_code, 0);
    EXPECT_NE(on_x.err.find("--x backoff: the backoff is a rule, not a number to draw along; pass --by backoff"),
              std::string::npos)
        << on_x.err;
    if (!find_gnuplot()) GTEST_SKIP() << "gnuplot is not installed";
    const auto drawn = tool({"plot", study_.string(), "--db", local_.string(), "--x", "N-user", "--y", "total_delay",
                             "--by", "backoff", "--where", "traffic=on-off", "-o", (scratch_ / "by-rule.svg").string(),
                             "--keep-script", script.string()});
    ASSERT_EQ(drawn.exit_code, 0) << drawn.err;
    const std::string kept = testing::read_file(script);
    for (const char* key : {"title 'binary-exponential'", "title 'linear'", "title 'constant'", "title 'backoff rule'"})
        EXPECT_NE(kept.find(key), std::string::npos) << key << "\n" << kept;
    // The caption names the rules the figure holds fixed, and the values they use.
    const std::string caption = testing::read_file(scratch_ / "by-rule.caption.txt");
    for (const char* fixed : {"traffic = on-off", "on_time = 0.05", "off_time = 0.2"})
        EXPECT_NE(caption.find(fixed), std::string::npos) << fixed << "\n" << caption;
    EXPECT_EQ(caption.find("batch_mean"), std::string::npos) << "no rule of the figure uses it\n" << caption;
}

// Every double a study of the model's own rules stores, as text that reads
// back as the same double, and its distributions as stored, in run order.
std::string stored_doubles_sql() {
    std::string figures;
    for (const figure_info& f : figure_table())
        figures += " || ' ' || CASE WHEN " + std::string(f.name) + " IS NULL THEN 'null' ELSE printf('%!.17g', " +
                   std::string(f.name) + ") END";
    figures += " || ' ' || CASE WHEN max_attempt_loss_prob IS NULL THEN 'null' ELSE "
               "printf('%!.17g', max_attempt_loss_prob) END";
    return "SELECT group_concat(line, char(10)) FROM (SELECT num_users || ' ' || arrival_rate || ' ' || max_attempt "
           "|| ' ' || replication || ' ' || events_executed" +
           figures +
           " || ' ' || IFNULL(hex(d.encoded), '') AS line FROM runs r LEFT JOIN run_distributions d ON d.run_id = "
           "r.id ORDER BY num_users, arrival_rate, max_attempt, replication)";
}

std::uint64_t fnv1a(const std::string& text) {
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (const unsigned char c : text) hash = (hash ^ c) * 0x100000001b3ull;
    return hash;
}

// The digest was taken of the same study stored by the build before the
// rules were parameters (20762ac), with the same query: the default rules
// draw and compute exactly as that build did.
TEST(default_rules, store_the_doubles_the_build_before_the_rules_stored) {
    testing::scratch_directory scratch;
    const fs::path study = testing::write_file(
        scratch / "default.toml", std::string(testing::quick_base) +
                                      "[sweep]\nN-user = [2, 12]\narrival_rate = [50, 400]\nR = [1, 100]\n"
                                      "[replications]\ncount = 2\n");
    const auto ran = run_child({RESMAC_STUDY_EXE, "run", study.string(), "-j", "2"});
    ASSERT_EQ(ran.exit_code, 0) << ran.err;
    const std::string stored = raw_value(scratch / "default.sqlite", stored_doubles_sql());
    EXPECT_EQ(stored.size(), 251788u);
    EXPECT_EQ(fnv1a(stored), 0x864c211296afa33full);
}

}  // namespace
}  // namespace resmac::study
