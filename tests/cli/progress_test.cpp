/*
 * Checks the progress display without a real terminal or any waiting: a hand-moved clock and a
 * fixed width go into terminal_progress, which writes to a string stream. The first test follows
 * one display from silence through a shown line to its removal. The table then calls progress_line
 * directly to see which parts are dropped when space is short or the time left is unusable.
 */
#include "cli/progress.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <sstream>
#include <string>

namespace resmac {
namespace {

struct fake_clock {
    double seconds = 100.0;
    // The function holds a pointer to this clock, so later changes to seconds are seen at once,
    // and the clock must outlive the display that uses it.
    terminal_progress::clock_function function() {
        return [this] { return seconds; };
    }
};

TEST(TerminalProgress, QuietForShortRunsThenOneUpdatingLineClearedAtTheEnd) {
    fake_clock clock;
    std::ostringstream terminal;
    terminal_progress progress(terminal, 11.0, clock.function(), [] { return 80; });
    clock.seconds += 1.5;
    progress.progress(2.0, 1e6);
    EXPECT_EQ(terminal.str(), "");
    progress.finish();
    EXPECT_EQ(terminal.str(), "");  // nothing shown, nothing to clear

    clock.seconds += 2.5;  // four seconds in, a quarter of the simulated time done
    // Four seconds have passed for 2.75 of 11 simulated, a quarter, so the whole takes 16 s and 12
    // are left; 8e6 events in 4 s make 2e6 a second.
    progress.progress(2.75, 8e6);
    const std::string line = terminal.str();
    // Return to the first column and erase to the end of the line, so a shorter text leaves no
    // remains of a longer one.
    EXPECT_EQ(line.rfind("\r\033[K", 0), 0u);
    EXPECT_NE(line.find("simulated 2.75 of 11 s"), std::string::npos) << line;
    EXPECT_NE(line.find("2e+06 events/s"), std::string::npos) << line;
    EXPECT_NE(line.find("about 12s left"), std::string::npos) << line;
    EXPECT_EQ(line.find('\n'), std::string::npos);
    progress.finish();
    EXPECT_EQ(terminal.str(), line + "\r\033[K");
}

struct line_case {
    std::string name;
    double simulated, total, rate, left;
    int columns;
    std::string line;
};

void PrintTo(const line_case& c, std::ostream* os) { *os << c.name; }

class ProgressLine : public ::testing::TestWithParam<line_case> {};

TEST_P(ProgressLine, FitsTheTerminal) {
    const line_case& c = GetParam();
    EXPECT_EQ(progress_line(c.simulated, c.total, c.rate, c.left, c.columns), c.line);
}

const double huge = 1e300;
const double not_a_number = std::numeric_limits<double>::quiet_NaN();

// The full line has 54 characters and one column must stay free, so it fits in 55 columns but not
// in 54. The event rate goes first, then the time left, then the total. Of 3725 s, 1h02m is shown
// and the last 5 s are dropped; 200000 s become 2d07h. Infinite, huge or unknown times are left
// out.
INSTANTIATE_TEST_SUITE_P(
    WidthsAndRates, ProgressLine,
    ::testing::Values(
        line_case{"Wide", 2.75, 11, 2e6, 12, 200, "simulated 2.75 of 11 s, 2e+06 events/s, about 12s left"},
        line_case{"JustWideEnough", 2.75, 11, 2e6, 12, 55, "simulated 2.75 of 11 s, 2e+06 events/s, about 12s left"},
        line_case{"LastColumnLeftFree", 2.75, 11, 2e6, 12, 54, "simulated 2.75 of 11 s, about 12s left"},
        line_case{"Forty", 2.75, 11, 2e6, 12, 40, "simulated 2.75 of 11 s, about 12s left"},
        line_case{"Thirty", 2.75, 11, 2e6, 12, 30, "simulated 2.75 of 11 s"},
        line_case{"CutShort", 2.75, 11, 2e6, 12, 15, "simulated 2.75"},
        line_case{"OneColumn", 2.75, 11, 2e6, 12, 1, ""},
        line_case{"NoColumns", 2.75, 11, 2e6, 12, 0, ""},
        line_case{"HoursLeft", 100, 1e6, 9e6, 3725, 80, "simulated 100 of 1e+06 s, 9e+06 events/s, about 1h02m left"},
        line_case{"DaysLeft", 100, 1e9, 9e6, 200000, 80, "simulated 100 of 1e+09 s, 9e+06 events/s, about 2d07h left"},
        line_case{"AbsurdTimeLeft", 1e-300, huge, huge, huge, 80, "simulated 1e-300 of 1e+300 s, 1e+300 events/s"},
        line_case{"InfiniteTimeLeft", 0.5, 1e308, 1e7, std::numeric_limits<double>::infinity(), 80,
                  "simulated 0.5 of 1e+308 s, 1e+07 events/s"},
        line_case{"UnknownTimeLeft", 0, 10, 0, not_a_number, 80, "simulated 0 of 10 s, 0 events/s"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace resmac
