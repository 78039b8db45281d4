#pragma once

namespace resmac {

// Half-width of the two-sided confidence interval at `level` (0 < level < 1)
// for the mean of n >= 2 samples whose standard deviation is sd:
// t(1 - (1 - level) / 2, n - 1) * sd / sqrt(n), the quantile from Student's t.
// Infinite when 1 - (1 - level) / 2 rounds to 1 (a level within about 1e-16
// of 1).
double student_t_half_width(double sd, double n, double level);

// From the n >= 2 samples x[0..n-1]: out[0] the mean, out[1] and out[2] the
// bounds of its confidence interval at `level`, with the sample standard
// deviation (divisor n - 1).
void t_interval(const double* x, int n, double level, double* out);

}  // namespace resmac
