#pragma once

namespace resmac {

int mini(int a, int b);
int maxi(int a, int b);
double absolute(double x);
// n! as a double, built up recursively from 1; n must not be negative.
double fractorial(int n);
// Base-10 logarithm of n!, as a sum of logarithms: finite for every n.
double log_fractorial(int n);
// n! / k!, as the product (k+1)...n; 1.0 when k >= n.
double permute(int n, int k);
// Binomial coefficient n over k: the product (n-k+1)...n divided once by k!.
double combinatorial(int n, int k);

}  // namespace resmac
