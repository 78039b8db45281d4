/*
 * Runs the simulator inside the test's own process and returns its status with the text it wrote
 * to each of its two streams; a second helper cuts a line of text into words at whitespace.
 */
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "cli/command_line.hpp"
#include "files.hpp"

namespace resmac::testing {

struct captured_run {
    std::string out;
    std::string err;
    int status = 0;
};

// Runs the simulator in-process, as `resmac` with the given arguments.
inline captured_run run_resmac(const std::vector<std::string>& arguments) {
    std::vector<const char*> argv{"resmac"};
    // These pointers borrow the strings' storage, so `arguments` must stay unchanged until the
    // simulator returns; no null pointer ends the array.
    for (const auto& a : arguments) argv.push_back(a.c_str());
    std::ostringstream out, err;
    captured_run run;
    run.status = run_simulator(static_cast<int>(argv.size()), argv.data(), out, err);
    run.out = out.str();
    run.err = err.str();
    return run;
}

inline std::vector<std::string> split_words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

}  // namespace resmac::testing
