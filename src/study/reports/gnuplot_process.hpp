#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace resmac::study {

// The gnuplot executable found on PATH, if any.
std::optional<std::filesystem::path> find_gnuplot();

// Runs gnuplot on `script` without a shell: the script goes into a temporary
// file whose name is gnuplot's only argument. Throws plot_error when gnuplot
// is missing or fails.
void run_gnuplot(const std::string& script);

}  // namespace resmac::study
