#pragma once

#include <string_view>

namespace resmac::study {

// The project version this program was built from, stored with every run.
std::string_view program_version();

}  // namespace resmac::study
