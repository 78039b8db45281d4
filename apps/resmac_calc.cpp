#include <iostream>

#include "calc/calculator.hpp"
#include "console/standard_output.hpp"

int main(int argc, char** argv) {
    const int status = resmac::run_calculator(argc, argv, std::cout, std::cerr);
    return resmac::finish_standard_output("resmac-calc", status);
}
