/*
 * Runs the simulator on the process's standard streams and passes its status through
 * finish_standard_output to become the exit status.
 */
#include <unistd.h>

#include <iostream>

#include "cli/command_line.hpp"
#include "console/standard_output.hpp"

int main(int argc, char** argv) {
    resmac::let_writes_beyond_file_size_limit_fail();
    const int status = resmac::run_simulator(argc, argv, std::cout, std::cerr, isatty(STDERR_FILENO) == 1);
    return resmac::finish_standard_output("resmac", status);
}
