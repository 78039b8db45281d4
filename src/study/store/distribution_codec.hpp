#pragma once

#include <string>
#include <string_view>

#include "model/core/results.hpp"

namespace resmac::study {

// A run's distributions as one value of bytes, stored in one row:
// a sequence of lists, each a 4-byte count and that many 8-byte IEEE doubles,
// every number little-endian. The lists, in order: Q[i]; the mean offset of
// each re-attempt; for each re-attempt, its frame-offset shares; the success
// share of each attempt; the attempt share of each attempt. A number comes
// back as the same double, bit for bit; a NaN comes back as the store's one
// NaN (the store keeps no sign or payload for a value that is not a number).
std::string encoded_distributions(const run_results& results);

// Whether any list holds a number; a run without them (a failed one) is
// stored without a row of distributions.
bool has_distributions(const run_results& results);

// Empties the lists of `results`: a run without distributions.
void clear_distributions(run_results& results);

// The distributions of `encoded` into `results`; false (and `results`' lists
// cleared) when the bytes are not such a value.
bool decode_distributions(std::string_view encoded, run_results& results);

}  // namespace resmac::study
