#pragma once

#include <string>
#include <string_view>

namespace resmac {

// The project version, e.g. "0.2.0": it changes whenever the model's results may.
std::string_view project_version();

// The short git commit the program was built from, or "unknown" when it was
// built outside a git checkout.
std::string_view build_commit();

// What `--version` prints: "resmac-study 0.2.0 (commit 1a2b3c4)".
std::string version_line(std::string_view program);

}  // namespace resmac
