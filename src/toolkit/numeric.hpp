#pragma once

namespace resmac {

int mini(int a, int b);
int maxi(int a, int b);
double absolute(double x);
// std::ceil(x) as an int, for -1 < x < 2^31 - 1. Without SSE4.1, std::ceil
// takes about a dozen instructions; this takes four.
inline int ceil_to_int(double x) {
    const int truncated = static_cast<int>(x);
    return truncated + (static_cast<double>(truncated) < x ? 1 : 0);
}
// n! as a double, built up recursively from 1; n must not be negative.
double fractorial(int n);
// Base-10 logarithm of n!, as a sum of logarithms: finite for every n.
double log_fractorial(int n);
// n! / k!, as the product (k+1)...n; 1.0 when k >= n.
double permute(int n, int k);
// Binomial coefficient n over k: the product (n-k+1)...n divided once by k!.
double combinatorial(int n, int k);

}  // namespace resmac
