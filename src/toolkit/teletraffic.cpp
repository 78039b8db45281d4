#include "toolkit/teletraffic.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <iostream>
#include <limits>
#include <numbers>

#include "toolkit/numeric.hpp"
#include "toolkit/interval_scaling.hpp"

namespace resmac {

namespace {

// A caller passed arguments the formulas have no meaning for: say so on
// standard output and end the process as a failure, so that a script running
// the program cannot take the output for a result.
[[noreturn]] void stop_on_argument_error(std::initializer_list<const char*> lines) {
    for (const char* line : lines) std::cout << line << std::endl;
    std::exit(1);
}

// a (S - i) E, multiplied in that order; where a (S - i) alone overflows,
// E is taken in first, so the product is infinite only when it truly is
// beyond double range.
double engset_term(double a, int sources_left, double E) {
    const double x = (a * static_cast<double>(sources_left)) * E;
    if (std::isfinite(x)) return x;
    return a * (static_cast<double>(sources_left) * E);
}

}  // namespace

double Engset_blocking(double a, int S, int n) {
    if (n < 0 || a < 0 || S < 0)
        stop_on_argument_error({"Error in Engset_blocking(): input parameters cannot be negative"});
    double E = 1.0;
    // E becomes 0 at i = S and stays 0; stopping there keeps a huge a from
    // meeting that zero in an infinite product (a NaN).
    for (int i = 1; i <= n && E != 0.0; ++i) {
        const double x = engset_term(a, S - i, E);
        // Beyond double range, x / (i + x) is 1 to double precision (i <= 2^31).
        E = std::isfinite(x) ? x / (static_cast<double>(i) + x) : 1.0;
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

// A positive number held as value * 2^exponent, so that products and sums far
// beyond double precision keep their digits. Scaling by a power of two is
// exact, so as long as value * 2^exponent is representable, `plain` gives the
// very double the unscaled computation would have formed.
struct scaled_number {
    double value = 1.0;
    long exponent = 0;

    double plain() const {
        constexpr long beyond_range = 2 * std::numeric_limits<double>::max_exponent;
        return exponent > beyond_range ? std::numeric_limits<double>::infinity()
                                       : std::ldexp(value, static_cast<int>(exponent));
    }
    double log() const { return std::log(value) + static_cast<double>(exponent) * std::numbers::ln2; }
};

// n! as 1 * 1 * 2 * ... * n, the order in which `fractorial` multiplies.
scaled_number scaled_factorial(int n) {
    scaled_number product;
    for (int i = 1; i <= n; ++i) {
        int exponent = 0;
        product.value = std::frexp(product.value * static_cast<double>(i), &exponent);
        product.exponent += exponent;
    }
    return product;
}

// Sum of A^i / i! for i = 0..n, each term built from the one before. The sum
// and the term are scaled down together whenever the sum grows large, which
// leaves every addition as it would have been unscaled.
scaled_number truncated_exponential_series(double A, int n) {
    constexpr int rescale_above = 600;
    const double threshold = std::ldexp(1.0, rescale_above);
    double term = 1.0;
    scaled_number sum;
    for (int i = 1; i <= n; ++i) {
        term = term * (A / static_cast<double>(i));
        sum.value = sum.value + term;
        if (sum.value > threshold) {
            sum.value = std::ldexp(sum.value, -rescale_above);
            term = std::ldexp(term, -rescale_above);
            sum.exponent += rescale_above;
        }
    }
    return sum;
}

// One step of the traffic iteration, (B * sum * n!)^(1/n). The plain product
// is used wherever it is finite; where it overflows, the same root is taken
// in logarithms.
double traffic_step(double B, const scaled_number& sum, const scaled_number& n_factorial, int n) {
    const double plain = std::pow((B * sum.plain()) * n_factorial.plain(), 1.0 / n);
    if (std::isfinite(plain)) return plain;
    return std::exp((std::log(B) + sum.log() + n_factorial.log()) / n);
}

}  // namespace

double Erlang_B_traffic(int n, double B) {
    const scaled_number n_factorial = scaled_factorial(n);
    double previous = 2.0;
    double current = 1.0;
    // A NaN quotient compares false and ends the loop as well.
    while (absolute(current - previous) / previous > 0.0001) {
        previous = current;
        current = traffic_step(B, truncated_exponential_series(previous, n), n_factorial, n);
    }
    return previous;
}

double exact_Erlang_B_traffic(int n, double B) {
    // Erlang B grows with the traffic: double an upper bound until it blocks
    // at least B, then halve the bracket until no double lies inside it.
    double low = 0.0;
    double high = std::max(1.0, static_cast<double>(n));
    while (Erlang_B(high, n) < B) {
        low = high;
        high *= 2;
    }
    for (double middle = low + (high - low) / 2; middle > low && middle < high; middle = low + (high - low) / 2)
        (Erlang_B(middle, n) < B ? low : high) = middle;
    return absolute(Erlang_B(low, n) - B) <= absolute(Erlang_B(high, n) - B) ? low : high;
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

namespace {

constexpr int interval_samples = 6;

void plain_confidence_interval(const double* x, double* out) {
    double sum = 0.0;
    for (int i = 0; i < interval_samples; ++i) sum += x[i];
    out[0] = sum / 6.0;

    double squares = 0.0;
    for (int i = 0; i < interval_samples; ++i) squares += std::pow(x[i] - out[0], 2.0);
    const double variance = squares / 5.0;

    const double half_width = (2.57 * std::pow(variance, 0.5)) / std::pow(6.0, 0.5);
    out[1] = out[0] - half_width;
    out[2] = out[0] + half_width;
}

}  // namespace

void calculate_confidence_interval(const double* x, double* out) {
    interval_in_double_range(x, interval_samples, out, 3, plain_confidence_interval);
}

}  // namespace resmac
