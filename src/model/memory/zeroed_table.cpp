#include "model/memory/zeroed_table.hpp"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "model/memory/memory_units.hpp"

namespace resmac {

zeroed_pages::zeroed_pages(std::size_t bytes) : mapping_(nullptr), mapped_bytes_(0), start_(nullptr) {
    if (bytes > static_cast<std::size_t>(-1) / 2) throw std::bad_alloc();
    if (bytes < huge_page_worth_from) {
        start_ = std::aligned_alloc(cache_line, rounded_up(bytes == 0 ? 1 : bytes, cache_line));
        if (start_ == nullptr) throw std::bad_alloc();
        std::memset(start_, 0, bytes);
        return;
    }
    // Mapped with room to start the block on a huge-page boundary and to end
    // it on one: a huge page must lie wholly inside the advised range.
    const std::size_t whole_pages = rounded_up(bytes, huge_page);
    mapped_bytes_ = whole_pages + huge_page;
    mapping_ = mmap(nullptr, mapped_bytes_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (mapping_ == MAP_FAILED) {
        mapping_ = nullptr;
        throw std::bad_alloc();
    }
    const auto address = rounded_up(reinterpret_cast<std::uintptr_t>(mapping_), huge_page);
    start_ = reinterpret_cast<void*>(address);
    madvise(start_, whole_pages, MADV_HUGEPAGE);  // a hint: failure changes nothing
}

zeroed_pages::~zeroed_pages() {
    if (mapping_ != nullptr)
        munmap(mapping_, mapped_bytes_);
    else
        std::free(start_);
}

}  // namespace resmac
