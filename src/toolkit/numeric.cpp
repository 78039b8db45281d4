/*
 * Computes factorials and their ratios in double, so large results are rounded and finally
 * overflow to infinity.
 */
#include "toolkit/numeric.hpp"

#include <cmath>

namespace resmac {

int mini(int a, int b) { return a < b ? a : b; }
int maxi(int a, int b) { return a > b ? a : b; }
double absolute(double x) { return x < 0 ? -x : x; }

double fractorial(int n) {
    if (n == 0) return 1.0;
    return static_cast<double>(n) * fractorial(n - 1);
}

double log_fractorial(int n) {
    double sum = 0.0;
    for (int i = 1; i <= n; ++i) sum += std::log10(static_cast<double>(i));
    return sum;
}

double permute(int n, int k) {
    double product = 1.0;
    for (int i = k + 1; i <= n; ++i) product *= static_cast<double>(i);
    return product;
}

// For n = 5, k = 2 this is 4 * 5 / 2 = 10. With 0 <= n < k the product includes a zero factor.
double combinatorial(int n, int k) {
    double product = 1.0;
    for (int i = n - k + 1; i <= n; ++i) product *= static_cast<double>(i);
    return product / fractorial(k);
}

}  // namespace resmac
