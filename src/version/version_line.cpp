/*
 * Builds the version text from macros fixed at compile time.
 */
#include "version/version_line.hpp"

#include "build_commit.hpp"

namespace resmac {

std::string_view project_version() { return RESMAC_PROJECT_VERSION; }

std::string_view build_commit() { return RESMAC_BUILD_COMMIT; }

std::string version_line(std::string_view program) {
    // Each view is copied into a std::string so + can join them.
    return std::string(program) + " " + std::string(project_version()) + " (commit " + std::string(build_commit()) +
           ")";
}

}  // namespace resmac
