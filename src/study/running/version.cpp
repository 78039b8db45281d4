/*
 * Forwards the project version under a name in this namespace.
 */
#include "study/running/version.hpp"

#include "version/version_line.hpp"

namespace resmac::study {

std::string_view program_version() { return project_version(); }

}  // namespace resmac::study
