/*
 * Hands the command line to the calculator, then lets finish_standard_output settle the process's
 * exit status.
 */
#include <iostream>

#include "calc/calculator.hpp"
#include "console/standard_output.hpp"

int main(int argc, char** argv) {
    resmac::let_writes_beyond_file_size_limit_fail();
    const int status = resmac::run_calculator(argc, argv, std::cout, std::cerr);
    return resmac::finish_standard_output("resmac-calc", status);
}
