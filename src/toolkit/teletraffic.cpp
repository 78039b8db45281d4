#include "toolkit/teletraffic.hpp"

#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <iostream>

#include "toolkit/numeric.hpp"

namespace resmac {

namespace {

// A caller passed arguments the formulas have no meaning for: say so on
// standard output and end the process as a failure, so that a script running
// the program cannot take the output for a result.
[[noreturn]] void stop_on_argument_error(std::initializer_list<const char*> lines) {
    for (const char* line : lines) std::cout << line << std::endl;
    std::exit(1);
}

}  // namespace

double Engset_blocking(double a, int S, int n) {
    if (n < 0 || a < 0 || S < 0)
        stop_on_argument_error({"Error in Engset_blocking(): input parameters cannot be negative"});
    double E = 1.0;
    for (int i = 1; i <= n; ++i) {
        const double x = (a * static_cast<double>(S - i)) * E;
        E = x / (static_cast<double>(i) + x);
    }
    return E;
}

double Erlang_B(double A, int n) {
    if (n < 0 || A < 0)
        stop_on_argument_error({"Error in Erlang_B(): input parameters cannot be negative"});
    double E = 1.0;
    for (int i = 1; i <= n; ++i) E = 1.0 / (1.0 + static_cast<double>(i) / (A * E));
    return E;
}

namespace {

// Sum of A^i / i! for i = 0..n, each term built from the one before.
double truncated_exponential_series(double A, int n) {
    double term = 1.0;
    double sum = 1.0;
    for (int i = 1; i <= n; ++i) {
        term = term * (A / static_cast<double>(i));
        sum = sum + term;
    }
    return sum;
}

}  // namespace

double Erlang_B_traffic(int n, double B) {
    const double n_factorial = fractorial(n);
    double previous = 2.0;
    double current = 1.0;
    // A NaN quotient compares false and ends the loop as well.
    while (absolute(current - previous) / previous > 0.0001) {
        previous = current;
        const double sum = truncated_exponential_series(previous, n);
        current = std::pow((B * sum) * n_factorial, 1.0 / n);
    }
    return previous;
}

int inverse_Erlang_B(double A, double B) {
    if (A < 0)
        stop_on_argument_error({"An error has occured in function inverse_Erlang_B()",
                                "Error: offered traffic cannot be negative"});
    if (B < 0)
        stop_on_argument_error({"An error has occured in function inverse_Erlang_B()",
                                "Error: blocking probability cannot be negative"});
    int n = 0;
    double E = 1.0;
    while (E > B) {
        E = (A * E) / ((A * E + static_cast<double>(n)) + 1.0);
        ++n;
    }
    return n;
}

int converge(const double* r, const double* c, int last, double tolerance) {
    for (int i = 0; i <= last; ++i) {
        if ((c[i] - r[i]) / r[i] > tolerance) return 0;
        if ((r[i] - c[i]) / r[i] > tolerance) return 0;
    }
    return 1;
}

void calculate_confidence_interval(const double* x, double* out) {
    constexpr int samples = 6;
    double sum = 0.0;
    for (int i = 0; i < samples; ++i) sum += x[i];
    out[0] = sum / 6.0;

    double squares = 0.0;
    for (int i = 0; i < samples; ++i) squares += std::pow(x[i] - out[0], 2.0);
    const double variance = squares / 5.0;

    const double half_width = (2.57 * std::pow(variance, 0.5)) / std::pow(6.0, 0.5);
    out[1] = out[0] - half_width;
    out[2] = out[0] + half_width;
}

}  // namespace resmac
