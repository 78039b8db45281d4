#pragma once

// Unevaluated sums of two doubles (hi + lo, |lo| at most half an ulp of hi),
// about 106 bits of precision, built from exact transformations of IEEE
// double arithmetic. They rely on every operation being rounded on its own:
// the project compiles with -ffp-contract=off, so no step is fused.
// Everything is constexpr, so tables of such values can be built by the
// compiler from the same code the program runs.
namespace resmac::double_double {

struct value {
    double hi = 0;
    double lo = 0;
};

// a + b exactly as hi + lo, for any a and b.
constexpr value two_sum(double a, double b) {
    const double s = a + b;
    const double bb = s - a;
    return {s, (a - (s - bb)) + (b - bb)};
}

// a + b exactly as hi + lo, for |a| >= |b| (or a zero).
constexpr value fast_two_sum(double a, double b) {
    const double s = a + b;
    return {s, b - (s - a)};
}

// Veltkamp's split of a into two halves of at most 26 bits each.
constexpr value split(double a) {
    const double t = 134217729.0 * a;  // 2^27 + 1
    const double hi = t - (t - a);
    return {hi, a - hi};
}

// a * b exactly as hi + lo (Dekker), barring overflow and underflow.
constexpr value two_product(double a, double b) {
    const double p = a * b;
    const value x = split(a), y = split(b);
    return {p, ((x.hi * y.hi - p) + x.hi * y.lo + x.lo * y.hi) + x.lo * y.lo};
}

constexpr value add(value x, value y) {
    value s = two_sum(x.hi, y.hi);
    const value t = two_sum(x.lo, y.lo);
    s.lo += t.hi;
    s = fast_two_sum(s.hi, s.lo);
    s.lo += t.lo;
    return fast_two_sum(s.hi, s.lo);
}

constexpr value multiply(value x, value y) {
    value p = two_product(x.hi, y.hi);
    p.lo += x.hi * y.lo + x.lo * y.hi;
    return fast_two_sum(p.hi, p.lo);
}

constexpr value multiply(value x, double b) {
    value p = two_product(x.hi, b);
    p.lo += x.lo * b;
    return fast_two_sum(p.hi, p.lo);
}

constexpr value divide(value x, double b) {
    const double q1 = x.hi / b;
    const value p = two_product(q1, b);
    const double remainder = ((x.hi - p.hi) - p.lo) + x.lo;
    return fast_two_sum(q1, remainder / b);
}

constexpr value negate(value x) { return {-x.hi, -x.lo}; }

constexpr value divide(value x, value y) {
    const double q1 = x.hi / y.hi;
    const value remainder = add(x, negate(multiply(y, q1)));
    const double q2 = remainder.hi / y.hi;
    const value rest = add(remainder, negate(multiply(y, q2)));
    const value q = fast_two_sum(q1, q2);
    return add(q, value{rest.hi / y.hi, 0.0});
}

// 2 atanh(z) = log((1 + z) / (1 - z)), by the first `terms` terms of its
// series z^(2k+1) / (2k+1); the caller picks enough for |z|.
constexpr value twice_atanh(value z, int terms) {
    const value z2 = multiply(z, z);
    value sum{};
    for (int k = terms - 1; k >= 0; --k) sum = add(divide(value{1.0, 0.0}, 2.0 * k + 1), multiply(sum, z2));
    return multiply(multiply(sum, z), 2.0);
}

}  // namespace resmac::double_double
