#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace resmac::study {

// The executable file `name` in a directory of PATH, if any.
std::optional<std::filesystem::path> find_on_path(std::string_view name);

// The absolute path of the running program.
std::filesystem::path this_executable();

}  // namespace resmac::study
