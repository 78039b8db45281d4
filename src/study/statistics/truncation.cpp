/*
 * Finds how much of the start of a series to drop, cuts a series into equal batch means, and
 * measures how strongly neighbouring values correlate. These calculations are independent of one
 * another but share one mean, which skips NaN values and is itself NaN when no numbers are left.
 */
#include "study/statistics/truncation.hpp"

#include <cmath>
#include <limits>

namespace resmac::study {
namespace {

// The mean of the numbers among `values`; NaN when there are none.
double mean_of_numbers(std::span<const double> values) {
    double sum = 0;
    std::size_t n = 0;
    for (double v : values) {
        if (std::isnan(v)) continue;
        sum += v;
        ++n;
    }
    return n == 0 ? std::numeric_limits<double>::quiet_NaN() : sum / static_cast<double>(n);
}

}  // namespace

std::size_t mser5_truncation(std::span<const double> series) {
    const std::size_t b = series.size() / mser_batch;
    if (b < 2) return 0;
    std::vector<double> means(b);
    for (std::size_t j = 0; j < b; ++j) means[j] = mean_of_numbers(series.subspan(j * mser_batch, mser_batch));
    // Sums over batches d..b-1, built from the end, so each d costs one step.
    std::vector<double> statistic(b / 2 + 1, std::numeric_limits<double>::infinity());
    double sum = 0, sum_sq = 0;
    std::size_t count = 0;
    for (std::size_t d = b; d-- > 0;) {
        if (!std::isnan(means[d])) {
            sum += means[d];
            sum_sq += means[d] * means[d];
            ++count;
        }
        // Batches past the middle only feed the sums: with b = 10, d = 9 to 6 get no statistic and
        // d = 5 to 0 do. A d with no numbers from it onwards keeps infinity, so it cannot beat a
        // finite value.
        if (d > b / 2 || count == 0) continue;
        const double n = static_cast<double>(count);
        const double squares = sum_sq - sum * sum / n;  // sum of (Y_j - mean)^2
        // Rounding can leave the difference of two nearly equal sums just below zero.
        statistic[d] = (squares < 0 ? 0 : squares) / (n * n);
    }
    std::size_t best = 0;
    for (std::size_t d = 1; d < statistic.size(); ++d)
        if (statistic[d] < statistic[best]) best = d;
    return best * mser_batch;
}

std::vector<double> batch_means(std::span<const double> series, std::size_t count) {
    std::vector<double> means;
    if (count == 0 || series.size() < count) return means;
    const std::size_t size = series.size() / count;
    // With 23 values and a count of 5, each batch holds 4 and the first 3 values are skipped.
    const std::size_t skipped = series.size() - size * count;
    for (std::size_t j = 0; j < count; ++j) means.push_back(mean_of_numbers(series.subspan(skipped + j * size, size)));
    return means;
}

std::optional<double> lag1_autocorrelation(std::span<const double> values) {
    if (values.size() < 3) return std::nullopt;
    const double m = mean_of_numbers(values);
    if (std::isnan(m)) return std::nullopt;
    double lagged = 0, squares = 0;
    for (std::size_t i = 0; i < values.size(); ++i) {
        squares += (values[i] - m) * (values[i] - m);
        if (i + 1 < values.size()) lagged += (values[i] - m) * (values[i + 1] - m);
    }
    // A NaN among the values makes squares NaN, which fails this comparison too, so the result is
    // none.
    if (!(squares > 0) || std::isnan(lagged)) return std::nullopt;
    return lagged / squares;
}

}  // namespace resmac::study
