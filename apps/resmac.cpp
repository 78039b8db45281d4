#include <unistd.h>

#include <iostream>

#include "cli/command_line.hpp"

int main(int argc, char** argv) {
    return resmac::run_simulator(argc, argv, std::cout, std::cerr, isatty(STDERR_FILENO) == 1);
}
