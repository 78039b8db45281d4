#pragma once

#include <string>
#include <string_view>

#include "model/core/series.hpp"

namespace resmac::study {

// A run's time series as one value of bytes, stored in one row: a 4-byte
// count of frames per interval, then one list (see byte_lists.hpp) of five
// numbers per interval in interval order: departed, total_delay_sum,
// requests, collided, queued. Every number comes back bit for bit.
std::string encoded_series(const run_series& series);

// The series of `encoded`; false (and `series` emptied) when the bytes are
// not such a value.
bool decode_series(std::string_view encoded, run_series& series);

}  // namespace resmac::study
