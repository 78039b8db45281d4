#pragma once

// A table row for the tests that run a tool against one kind of standard
// output (a file, a full disk, a file size limit, a closed pipe) and check
// how it ends.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "child_process.hpp"

namespace resmac::testing {

struct output_case {
    std::string name;
    std::vector<std::string> arguments;  // after the executable
    output_target target;
    child_limits limits;
    int exit_code;  // -1: ended by a signal
    int signal;
    std::string err;  // all of standard error
};

inline void PrintTo(const output_case& c, std::ostream* os) { *os << c.name; }

inline void expect_outcome(const output_case& c, const child_result& result) {
    EXPECT_EQ(result.exit_code, c.exit_code);
    EXPECT_EQ(result.signal, c.signal);
    EXPECT_EQ(result.err, c.err);
}

}  // namespace resmac::testing
