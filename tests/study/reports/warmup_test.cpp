/*
 * Runs small studies through the run, summary and warmup commands and checks how they treat the
 * transient at the start of a run. The fixture writes a study file, runs it into a database beside
 * it and hands back what the commands print. One test feeds the transient suggested by the warmup
 * table into a second study and expects the warning to go away. The other checks that recording a
 * time series leaves the results unchanged.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sstream>
#include <vector>

#include "study/commands/summary_command.hpp"
#include "study/commands/warmup_command.hpp"
#include "study/commands/run_command.hpp"
#include "test_support.hpp"

namespace resmac::study {
namespace {

// A heavily loaded point starts with empty buffers and takes a good part of a
// second to fill them; a transient of a millisecond leaves that in the mean.
class warmup_study : public ::testing::Test {
protected:
    testing::scratch_directory scratch;

    // The transient is part of the file name, so studies with different transients get separate
    // databases in the one scratch directory. The sweep makes N-user = 5 point 0 and N-user = 50
    // point 1, with four replications each.
    std::filesystem::path study_with(const std::string& transient) {
        return testing::write_file(scratch / ("loaded-" + transient + ".toml"),
                                   "[base]\nW_0 = 8\nr = 3\nR = 5\nN-user = 50\nm-request-slot = 4\n"
                                   "k-data-slot = 6\nbuffer_size = 10\narrival_rate = 250\nseed = -1\n"
                                   "transient-time = " + transient + "\nsimulation-time = 6\nseries_frames = 10\n"
                                   "[sweep]\nN-user = [5, 50]\n[replications]\ncount = 4\n");
    }
    // Failures use EXPECT because gtest's ASSERT macros need a function that returns void.
    std::string run(const std::filesystem::path& study, bool series) {
        run_command command{{study, std::nullopt}, 2, false, false, std::nullopt, series};
        std::ostringstream out, err;
        EXPECT_EQ(run_study(command, out, err), 0) << err.str();
        return err.str();
    }
    std::string summary_warnings(const std::filesystem::path& study) {
        std::ostringstream out, err;
        EXPECT_EQ(show_summary({study, std::nullopt}, {"total_delay"}, out, err), 0) << err.str();
        return err.str();
    }
    std::string warmup_table(const std::filesystem::path& study) {
        std::ostringstream out, err;
        EXPECT_EQ(show_warmup({{study, std::nullopt}, "total_delay"}, out, err), 0) << err.str();
        return out.str();
    }
};

TEST_F(warmup_study, a_transient_too_short_is_named_and_the_suggested_one_is_not) {
    const auto short_one = study_with("0.001");
    run(short_one, true);
    const std::string warned = summary_warnings(short_one);
    EXPECT_NE(warned.find("warning: point 1 (N-user = 50): transient-time 0.001 s is shorter than the "),
              std::string::npos)
        << warned;
    // The suggestion, from the table's row of point 1.
    std::istringstream table(warmup_table(short_one));
    std::string line, suggested;
    while (std::getline(table, line)) {
        std::istringstream cells(line);
        std::vector<std::string> row;
        for (std::string cell; cells >> cell;) row.push_back(cell);
        // The size check guards row[4] and skips shorter lines; the first cell must be the point's
        // index.
        if (row.size() > 4 && row[0] == "1") suggested = row[4];
    }
    // Stops here if no row matched, since std::stod throws on an empty string.
    ASSERT_FALSE(suggested.empty());
    EXPECT_GT(std::stod(suggested), 0.1) << "the buffers take longer than that to fill";

    const auto covered = study_with(suggested);
    run(covered, true);
    const std::string quiet = summary_warnings(covered);
    EXPECT_EQ(quiet.find("transient-time"), std::string::npos) << quiet;
}

TEST_F(warmup_study, runs_with_and_without_series_store_the_same_figures) {
    const auto with = study_with("0.5");
    run(with, true);
    // The copy keeps its file name, so it needs its own directory to avoid sharing the first
    // study's database.
    const auto without_dir = scratch / "without";
    std::filesystem::create_directory(without_dir);
    const auto without = without_dir / "loaded-0.5.toml";
    std::filesystem::copy_file(with, without);
    run(without, false);
    auto a = testing::all_runs(scratch / "loaded-0.5.sqlite");
    auto b = testing::all_runs(without_dir / "loaded-0.5.sqlite");
    // Sorting both sides by identity pairs the same run at each index, whatever order the
    // databases return.
    const auto by_identity = [](const run_record& x, const run_record& y) { return x.identity() < y.identity(); };
    std::sort(a.begin(), a.end(), by_identity);
    std::sort(b.begin(), b.end(), by_identity);
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        for (std::size_t f = 0; f < a[i].results.figures.size(); ++f) {
            const double x = a[i].results.figures[f], y = b[i].results.figures[f];
            // Figures must agree bit for bit, with no tolerance; two NaNs also pass, as their bits
            // may differ.
            EXPECT_TRUE(std::memcmp(&x, &y, sizeof x) == 0 || (std::isnan(x) && std::isnan(y))) << "run " << i;
        }
        EXPECT_EQ(a[i].results.uncollided_distribution, b[i].results.uncollided_distribution);
        EXPECT_EQ(a[i].results.events_executed, b[i].results.events_executed);
        // Shows that the series flag took effect, without which the comparison above would prove
        // nothing.
        EXPECT_GT(a[i].results.series.intervals.size(), 50u);
        EXPECT_TRUE(b[i].results.series.intervals.empty());
    }
    std::ostringstream out, err;
    // Called directly because warmup_table expects exit code 0, while a study without series must
    // give 1.
    EXPECT_EQ(show_warmup({{without, std::nullopt}, "total_delay"}, out, err), 1);
    EXPECT_NE(err.str().find("no run of the study has a time series"), std::string::npos) << err.str();
}

}  // namespace
}  // namespace resmac::study
