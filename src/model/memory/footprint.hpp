#pragma once

#include <cstddef>
#include <cstdint>

#include "model/core/parameters.hpp"

namespace resmac {

// Memory a run needs before its first event, in bytes: the frame window, the
// per-user arrays and the attempt tables. Formed in double so that absurd
// parameters give a large number rather than an overflow.
double estimated_footprint_bytes(const run_parameters& parameters);

// Runs whose fixed tables would need more than this are refused up front.
inline constexpr std::uint64_t footprint_limit_bytes = 8ull * 1024 * 1024 * 1024;

// The packets a run may hold at once: what the limit leaves after the fixed
// tables. A huge buffer at light load stays well inside; a run whose queues
// grow past it ends for want of memory instead of taking the machine's.
std::size_t packet_capacity(const run_parameters& parameters);

}  // namespace resmac
