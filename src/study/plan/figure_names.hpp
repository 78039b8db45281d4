#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "model/results.hpp"

namespace resmac::study {

std::optional<figure> find_figure(std::string_view name);

// The report label without its trailing "=" and blanks: "mean total delay (ms)".
std::string figure_caption(const figure_info& info);

}  // namespace resmac::study
