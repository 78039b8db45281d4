#pragma once

#include <cstddef>

namespace resmac {

// The units the large tables are laid out in: a transparent huge page and a
// cache line.
inline constexpr std::size_t huge_page = std::size_t{2} << 20;
inline constexpr std::size_t cache_line = 64;

constexpr std::size_t rounded_up(std::size_t bytes, std::size_t unit) { return (bytes + unit - 1) / unit * unit; }

}  // namespace resmac
