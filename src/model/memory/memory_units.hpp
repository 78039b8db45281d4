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

// A table that a run touches all over goes into whole huge pages when they
// would be at least three quarters full: rounding a smaller table up to them
// would clear, and keep resident, memory that the run never uses (a ring of
// 512 KiB in a page of 2 MiB).
constexpr bool fills_huge_pages(std::size_t bytes) {
    return bytes >= huge_page_worth_from && bytes / 3 >= (rounded_up(bytes, huge_page) - bytes);
}

}  // namespace resmac
