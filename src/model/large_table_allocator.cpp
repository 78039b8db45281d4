/*
 * Hands out blocks aligned to a cache line, or to 2 MiB with a huge-page hint once the request
 * reaches that size.
 */
#include "model/large_table_allocator.hpp"

#include <sys/mman.h>

namespace resmac {
namespace {

constexpr std::size_t huge_page = std::size_t{2} << 20;
constexpr std::size_t cache_line = 64;

// Rounds up to a multiple of `unit`: 65 bytes in units of 64 give 128.
std::size_t rounded_up(std::size_t bytes, std::size_t unit) { return (bytes + unit - 1) / unit * unit; }

}  // namespace

void* allocate_large_table(std::size_t bytes) {
    if (bytes > static_cast<std::size_t>(-1) - huge_page) throw std::bad_alloc();  // rounding up would wrap
    const bool large = bytes >= huge_page;
    const std::size_t alignment = large ? huge_page : cache_line;
    // The size is kept a multiple of the alignment, and zero bytes still take one unit.
    void* block = std::aligned_alloc(alignment, rounded_up(bytes == 0 ? 1 : bytes, alignment));
    if (block == nullptr) throw std::bad_alloc();
    if (large) madvise(block, rounded_up(bytes, huge_page), MADV_HUGEPAGE);  // a hint: failure changes nothing
    return block;
}

void free_large_table(void* block) noexcept { std::free(block); }

}  // namespace resmac
