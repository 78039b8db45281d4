#pragma once

// Lines about a run that could not go on, written by the simulator and stored
// by the study tool as a failed run's message.

#include <string_view>

namespace resmac {

// The run's queues outgrew the memory left after its tables, or the process
// was refused memory.
inline constexpr std::string_view out_of_memory_line = "Out of memory: the run needs more memory than it may use";

}  // namespace resmac
