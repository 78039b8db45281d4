/*
 * Runs two console helpers on tables of inputs: one picks the line width from the window size and
 * the COLUMNS variable, the other words the time left. Both tables include the values for which
 * there is no usable answer.
 */
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>

#include "console/durations.hpp"
#include "console/terminal_width.hpp"

namespace resmac {
namespace {

// A null variable stands for COLUMNS being unset, which differs from an empty text.
struct columns_case {
    std::optional<int> window;
    const char* variable;
    int columns;
};

// A window of 0 columns counts as unknown, so {0, "45"} gives 45. COLUMNS must be a positive whole
// number that fits: "72x" falls back to 80, not to 72.
TEST(TerminalColumns, WindowSizeFirstThenColumnsThenEighty) {
    for (const columns_case c : {columns_case{60, "100", 60}, columns_case{std::nullopt, "100", 100},
                                 columns_case{0, "45", 45}, columns_case{std::nullopt, nullptr, 80},
                                 columns_case{std::nullopt, "", 80}, columns_case{std::nullopt, "wide", 80},
                                 columns_case{std::nullopt, "-5", 80}, columns_case{std::nullopt, "0", 80},
                                 columns_case{std::nullopt, "99999999999", 80}, columns_case{std::nullopt, "72x", 80}})
        EXPECT_EQ(columns_from(c.window, c.variable), c.columns)
            << (c.window ? std::to_string(*c.window) : "no window") << ", COLUMNS=" << (c.variable ? c.variable : "unset");
}

struct duration_case {
    double seconds;
    std::optional<std::string> left;
};

// Seconds are rounded, 44.6 to 45s; 725 is 12 * 60 + 5. The text stops short of 100 days.
TEST(Durations, TimeLeftOnlyWhenFiniteAndMeaningful) {
    const double infinite = std::numeric_limits<double>::infinity();
    for (const duration_case& c :
         {duration_case{0, "0s"}, duration_case{44.6, "45s"}, duration_case{725, "12m05s"},
          duration_case{11220, "3h07m"}, duration_case{187200, "2d04h"}, duration_case{99 * 86400.0, "99d00h"},
          duration_case{100 * 86400.0, std::nullopt}, duration_case{1e300, std::nullopt},
          duration_case{infinite, std::nullopt}, duration_case{-1, std::nullopt},
          duration_case{std::numeric_limits<double>::quiet_NaN(), std::nullopt}})
        EXPECT_EQ(time_left_text(c.seconds), c.left) << c.seconds << " s";
}

}  // namespace
}  // namespace resmac
