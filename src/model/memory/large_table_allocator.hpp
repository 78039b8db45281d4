#pragma once

#include <cstddef>
#include <cstdlib>
#include <new>

namespace resmac {

// Allocator for large tables that a run touches all over, such as the
// calendar queue's ring (the per-user tables, mostly left alone with many
// users, live in zeroed_table instead). Blocks that would fill whole 2 MiB
// pages at least three quarters (fills_huge_pages) are aligned to 2 MiB,
// rounded up to those pages and offered to the kernel as transparent huge
// pages, so that one page fault maps 2 MiB instead of 4 KiB and the
// translation cache covers the whole table. Where huge pages are not available this is an ordinary
// aligned allocation; the contents never depend on it.
void* allocate_large_table(std::size_t bytes);
void free_large_table(void* block) noexcept;

template <typename T>
struct large_table_allocator {
    using value_type = T;

    large_table_allocator() = default;
    template <typename U>
    large_table_allocator(const large_table_allocator<U>&) noexcept {}

    T* allocate(std::size_t n) {
        static_assert(alignof(T) <= 64, "blocks are aligned to at least a cache line");
        if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
        return static_cast<T*>(allocate_large_table(n * sizeof(T)));
    }
    void deallocate(T* p, std::size_t) noexcept { free_large_table(p); }

    friend bool operator==(const large_table_allocator&, const large_table_allocator&) { return true; }
};

}  // namespace resmac
