/*
 * Looks up executables through PATH and finds the path of the running program through /proc.
 */
#include "study/programs.hpp"

#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <string>

namespace resmac::study {

std::optional<std::filesystem::path> find_on_path(std::string_view name) {
    const char* path = std::getenv("PATH");
    std::istringstream directories(path != nullptr ? path : "");
    for (std::string directory; std::getline(directories, directory, ':');) {
        // An empty entry, as in "/bin::/usr/bin", is skipped instead of meaning the current
        // directory.
        if (directory.empty()) continue;
        const std::filesystem::path candidate = std::filesystem::path(directory) / name;
        std::error_code ignored;
        // Directories can carry execute permission too, so the regular-file test comes first; the
        // error_code overload keeps an unreadable entry from throwing.
        if (std::filesystem::is_regular_file(candidate, ignored) && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return std::nullopt;
}

std::filesystem::path this_executable() {
    std::error_code error;
    const std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path("resmac-study") : path;
}

}  // namespace resmac::study
