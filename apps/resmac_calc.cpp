#include <iostream>

#include "calc/calculator.hpp"

int main(int argc, char** argv) { return resmac::run_calculator(argc, argv, std::cout, std::cerr); }
