/*
 * Allocates table memory, choosing between cache-line and huge-page alignment by how well the
 * request fills huge pages.
 */
#include "model/memory/large_table_allocator.hpp"

#include <sys/mman.h>

#include "model/memory/memory_units.hpp"

namespace resmac {

void* allocate_large_table(std::size_t bytes) {
    if (bytes > static_cast<std::size_t>(-1) - huge_page) throw std::bad_alloc();  // rounding up would wrap
    const bool large = fills_huge_pages(bytes);
    const std::size_t alignment = large ? huge_page : cache_line;
    // The size must be a multiple of the alignment: a large 3 MiB request takes 4 MiB.
    void* block = std::aligned_alloc(alignment, rounded_up(bytes == 0 ? 1 : bytes, alignment));
    if (block == nullptr) throw std::bad_alloc();
    if (large) madvise(block, rounded_up(bytes, huge_page), MADV_HUGEPAGE);  // a hint: failure changes nothing
    return block;
}

// Matches aligned_alloc, whose blocks are returned through plain `free`.
void free_large_table(void* block) noexcept { std::free(block); }

}  // namespace resmac
