#include "cli/progress.hpp"

#include <gtest/gtest.h>

#include <sstream>

namespace resmac {
namespace {

struct fake_clock {
    double seconds = 100.0;
    terminal_progress::clock_function function() {
        return [this] { return seconds; };
    }
};

TEST(TerminalProgress, QuietForShortRunsThenOneUpdatingLineClearedAtTheEnd) {
    fake_clock clock;
    std::ostringstream terminal;
    terminal_progress progress(terminal, 11.0, clock.function());
    clock.seconds += 1.5;
    progress.progress(2.0, 1e6);
    EXPECT_EQ(terminal.str(), "");
    progress.finish();
    EXPECT_EQ(terminal.str(), "");  // nothing shown, nothing to clear

    clock.seconds += 2.5;  // four seconds in, a quarter of the simulated time done
    progress.progress(2.75, 8e6);
    const std::string line = terminal.str();
    EXPECT_EQ(line.rfind("\r\033[K", 0), 0u);
    EXPECT_NE(line.find("simulated 2.75 of 11 s"), std::string::npos) << line;
    EXPECT_NE(line.find("2e+06 events/s"), std::string::npos) << line;
    EXPECT_NE(line.find("about 12 s left"), std::string::npos) << line;
    EXPECT_EQ(line.find('\n'), std::string::npos);
    progress.finish();
    EXPECT_EQ(terminal.str(), line + "\r\033[K");
}

}  // namespace
}  // namespace resmac
