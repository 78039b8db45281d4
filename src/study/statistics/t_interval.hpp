#pragma once

#include <cstddef>
#include <limits>
#include <vector>

namespace resmac::study {

// Mean of the samples that are numbers, with the half-width of its 95%
// confidence interval from Student's t with n - 1 degrees of freedom.
struct interval {
    double mean = std::numeric_limits<double>::quiet_NaN();        // NaN when n = 0
    double half_width = std::numeric_limits<double>::quiet_NaN();  // NaN when n < 2
    double sd = std::numeric_limits<double>::quiet_NaN();          // sample standard deviation; NaN when n < 2
    std::size_t n = 0;
};

// The interval of samples that are seen twice, in the same order: once for
// their sum, once for their spread around the mean. It holds no samples, so
// a point's summary needs the same memory for ten runs as for a million, and
// the same samples in the same order always give the same bits.
class interval_accumulator {
public:
    void add(double sample);            // first pass; NaN samples are left out
    void add_to_spread(double sample);  // second pass, after every add()
    bool needs_spread() const { return n_ >= 2; }
    interval result() const;

private:
    double sum_ = 0;
    double squares_ = 0;
    std::size_t n_ = 0;
};

// NaN samples are left out; n counts the others. The samples are summed in
// the order given, so the same samples in the same order give the same bits.
interval t_interval(const std::vector<double>& samples);

}  // namespace resmac::study
