#pragma once

// Where the start of an output series stops biasing its mean, and whether
// what follows is long enough for independent batches.
//
// MSER-5 (White 1997; Hoad, Robinson and Davies): the series is cut into
// batches of five observations (a last incomplete one is left out), and the
// truncation d, in batches, is the one that minimises
//     MSER(d) = sum over the remaining batches j of (Y_j - mean)^2 / (b - d)^2,
// the variance of the remaining batch means divided by their count, the
// estimated variance of their mean. d is searched over the first half of the
// batches only: near the end the statistic falls apart.
#include <cstddef>
#include <optional>
#include <span>
#include <vector>

namespace resmac::study {

inline constexpr std::size_t mser_batch = 5;
// Below about this many batches the minimum is found as often in the flat
// tail as at the end of the transient.
inline constexpr std::size_t reliable_batches = 100;

// Observations to drop from the start: five times the minimising d; none for
// a series of fewer than two whole batches. Not-a-number observations are
// read as the mean of the others in their batch (a batch of none: the batch
// is left out of the sums). The smallest d wins a tie.
std::size_t mser5_truncation(std::span<const double> series);

// The means of `count` consecutive batches of equal size from the end of the
// series backwards (the first few observations left over are left out).
std::vector<double> batch_means(std::span<const double> series, std::size_t count);

// The lag-1 autocorrelation of `values`: sum of (x_i - m)(x_i+1 - m) over
// sum of (x_i - m)^2; none for fewer than three values or no variance.
std::optional<double> lag1_autocorrelation(std::span<const double> values);

}  // namespace resmac::study
