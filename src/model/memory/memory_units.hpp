#pragma once

#include <cstddef>

namespace resmac {

// The units the large tables are laid out in: a transparent huge page and a
// cache line.
inline constexpr std::size_t huge_page = std::size_t{2} << 20;
inline constexpr std::size_t cache_line = 64;
// From this size on a table goes into whole huge pages: touched throughout,
// its 128 or more faults of 4 KiB pages cost more than clearing a huge page.
inline constexpr std::size_t huge_page_worth_from = huge_page / 4;

constexpr std::size_t rounded_up(std::size_t bytes, std::size_t unit) { return (bytes + unit - 1) / unit * unit; }

}  // namespace resmac
