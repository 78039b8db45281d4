#pragma once

namespace resmac {

// Durations that fix the structure of a frame, in seconds.
inline constexpr double FRAME_DURATION = 0.001;
inline constexpr double REQUEST_SLOT_DURATION = 2.4e-6;
inline constexpr double DATA_SLOT_DURATION = 3.76e-5;

}  // namespace resmac
