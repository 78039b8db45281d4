#include "model/zeroed_table.hpp"

#include <sys/mman.h>

#include <cstdint>
#include <new>

namespace resmac {
namespace {

constexpr std::size_t huge_page = std::size_t{2} << 20;

}  // namespace

zeroed_pages::zeroed_pages(std::size_t bytes) : mapping_(nullptr), mapped_bytes_(0), start_(nullptr) {
    if (bytes > static_cast<std::size_t>(-1) / 2) throw std::bad_alloc();
    const bool large = bytes >= huge_page;
    // A large block is mapped with room to start it on a huge-page boundary.
    mapped_bytes_ = (bytes == 0 ? 1 : bytes) + (large ? huge_page : 0);
    mapping_ = mmap(nullptr, mapped_bytes_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (mapping_ == MAP_FAILED) {
        mapping_ = nullptr;
        throw std::bad_alloc();
    }
    auto address = reinterpret_cast<std::uintptr_t>(mapping_);
    if (large) {
        address = (address + huge_page - 1) / huge_page * huge_page;
        madvise(reinterpret_cast<void*>(address), bytes, MADV_HUGEPAGE);  // a hint: failure changes nothing
    }
    start_ = reinterpret_cast<void*>(address);
}

zeroed_pages::~zeroed_pages() {
    if (mapping_ != nullptr) munmap(mapping_, mapped_bytes_);
}

}  // namespace resmac
