#pragma once

#include <functional>
#include <string>
#include <vector>

namespace resmac::study {

struct child_output {
    int status = -1;  // the exit status, -1 when it did not exit normally
    std::string out;
};

// Runs `argv` (argv[0] a path) without a shell; its standard output is
// collected, its standard error is ours.
child_output run_collecting(const std::vector<std::string>& argv);

// The same, its standard output and error both ours; returns the exit status
// (-1 when it did not exit normally).
int run_waiting(const std::vector<std::string>& argv);

}  // namespace resmac::study
