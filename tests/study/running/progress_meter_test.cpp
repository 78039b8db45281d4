/*
 * Checks what the progress line says for a given state and terminal width, and when the meter
 * first draws it. The table calls meter_line directly with fixed states, so neither a clock nor a
 * terminal is involved. As the width shrinks, the bar gets shorter first, then the elapsed time
 * goes, then the bar, then the time left, and at last the text is cut. A separate test drives
 * progress_meter through a string stream, where set_totals must come before anything is drawn.
 */
#include "study/running/progress_meter.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>

namespace resmac::study {
namespace {

// The state lists runs done, runs in all, runs failed, the share of the work done and the seconds
// elapsed. The share is separate from the run count because runs differ in cost.
struct meter_case {
    std::string name;
    meter_state state;
    int columns;
    std::string line;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of its raw
// bytes.
void PrintTo(const meter_case& c, std::ostream* os) { *os << c.name; }

class MeterLine : public ::testing::TestWithParam<meter_case> {};

TEST_P(MeterLine, FitsTheTerminal) {
    const meter_case& c = GetParam();
    EXPECT_EQ(meter_line(c.state, c.columns), c.line);
}

// A study of 10 000 runs a tenth done after 62 s, three of them failed.
const meter_state big{1000, 10000, 3, 0.1, 62};
// With a share of 0 there is nothing to extrapolate from, so no time left is expected.
const meter_state fresh{0, 120, 0, 0, 0};

// Time left is elapsed * (1 - share) / share: 62 * 0.9 / 0.1 = 558 s, or 9m18s. The cases around
// the threshold show it from 5 runs and a share of 0.05 on, both being needed. Filled cells are
// rounded: 0.1 of 18 cells gives 2. The case names become test names, so they must be unique and
// hold no spaces.
INSTANTIATE_TEST_SUITE_P(
    WidthsAndRates, MeterLine,
    ::testing::Values(
        meter_case{"Wide", big, 120,
                   "[###...........................] 1000/10000 runs, 3 failed, 1m02s elapsed, about 9m18s left"},
        meter_case{"EightyColumns", big, 80,
                   "[##................] 1000/10000 runs, 3 failed, 1m02s elapsed, about 9m18s left"},
        meter_case{"NarrowestBar", big, 72, "[#.........] 1000/10000 runs, 3 failed, 1m02s elapsed, about 9m18s left"},
        meter_case{"NoRoomForElapsed", big, 60, "[#............] 1000/10000 runs, 3 failed, about 9m18s left"},
        meter_case{"NoRoomForTheBar", big, 50, "1000/10000 runs, 3 failed, about 9m18s left"},
        meter_case{"Forty", big, 40, "1000/10000 runs, 3 failed"},
        meter_case{"CutShort", big, 10, "1000/1000"},
        meter_case{"AtTheStart", fresh, 80, "[..............................] 0/120 runs, 0s elapsed"},
        meter_case{"TooFewRunsForTimeLeft", meter_state{4, 120, 0, 0.2, 3}, 80,
                   "[######........................] 4/120 runs, 3s elapsed"},
        meter_case{"TooLittleWorkForTimeLeft", meter_state{30, 120, 0, 0.04, 3}, 80,
                   "[#.............................] 30/120 runs, 3s elapsed"},
        meter_case{"TimeLeftOnceBoth", meter_state{5, 120, 0, 0.05, 3}, 80,
                   "[##............................] 5/120 runs, 3s elapsed, about 57s left"},
        meter_case{"AbsurdTimeLeft", meter_state{1, 1000000, 0, 1e-300, 5}, 120,
                   "[..............................] 1/1000000 runs, 5s elapsed"},
        meter_case{"Finished", meter_state{120, 120, 0, 1, 3725}, 80,
                   "[##############################] 120/120 runs, 1h02m elapsed"}),
    [](const auto& info) { return info.param.name; });

// The bar comes below the lines that say what is run, never in front of them.
TEST(ProgressMeter, DrawsNothingUntilTheRunsAreTakenOn) {
    // The width comes from a function passed in, so the test needs no real terminal. The run
    // advanced before set_totals is not drawn but still counted, as the 1/32 afterwards shows. The
    // carriage return redraws the line in place, and the escape sequence erases what a longer
    // earlier line left behind.
    std::ostringstream terminal;
    progress_meter meter(terminal, 32, 32.0, [] { return 80; });
    meter.advance(false, 1.0);
    EXPECT_EQ(terminal.str(), "");
    meter.set_totals(32, 32.0);
    EXPECT_EQ(terminal.str(), "\r[#.............................] 1/32 runs, 0s elapsed\x1b[K");
    meter.finish();
    EXPECT_EQ(terminal.str().back(), '\n');
}

// Filling the last column can make a terminal wrap, after which a carriage return no longer
// reaches the start of the line. At widths 0 and 1 the bound is 1, so the line must be empty.
TEST(MeterLine, NeverReachesTheLastColumn) {
    for (int columns = 0; columns <= 130; ++columns)
        for (double share : {0.0, 1e-9, 0.5, 1.0})
            EXPECT_LT(meter_line(meter_state{17, 10000, 2, share, 4000}, columns).size(),
                      static_cast<std::size_t>(std::max(columns, 1)))
                << columns << " columns";
}

}  // namespace
}  // namespace resmac::study
