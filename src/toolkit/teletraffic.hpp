#pragma once

namespace resmac {

// Blocking seen by a call from S sources, each offering a erlangs while idle,
// to n servers (the Engset recursion). Negative arguments print a message on
// standard output and end the process with exit status 1.
double Engset_blocking(double a, int S, int n);

// Erlang B blocking of A erlangs offered to n servers. Negative arguments print
// a message on standard output and end the process with exit status 1.
double Erlang_B(double A, int n);

// The offered traffic for which n servers block with probability B, by a
// fixed-point iteration started at 1.0 that stops once successive estimates
// differ by no more than 0.0001 relative. Returns the estimate the last step
// started from. Meant for n >= 1 and 0 < B < 1; checks nothing.
double Erlang_B_traffic(int n, double B);

// The offered traffic for which n >= 1 servers block with probability B
// (0 < B < 1), found by halving a bracket on Erlang B until it cannot shrink:
// the exact root to double precision, where Erlang_B_traffic stops short.
double exact_Erlang_B_traffic(int n, double B);

// The smallest number of servers that carry A erlangs with Erlang B blocking
// at most B. Negative arguments print a message on standard output and end the
// process with exit status 1.
int inverse_Erlang_B(double A, double B);

// 1 when every c[i], i = 0..last, lies within `tolerance` of r[i] relative to
// r[i], in either direction; otherwise 0.
int converge(const double* r, const double* c, int last, double tolerance);

// From the six samples x[0..5]: out[0] the sample mean, out[1] and out[2] the
// lower and upper bounds of the interval mean -/+ 2.57 s / sqrt(6), where s is
// the sample standard deviation with divisor 5.
void calculate_confidence_interval(const double* x, double* out);

}  // namespace resmac
