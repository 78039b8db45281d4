#pragma once

#include <cstddef>
#include <new>
#include <type_traits>
#include <utility>

namespace resmac {

// A block of zeros. From 512 KiB on (huge_page_worth_from), pages of zeros
// straight from the kernel, which maps each page on its first touch: a page
// never touched costs nothing, neither to set up nor to give back. Such
// blocks are aligned to 2 MiB, rounded up to whole 2 MiB pages and offered as
// transparent huge pages (a hint; the contents never depend on it), so a
// table of a few thousand users' records costs one fault, not hundreds.
// A smaller block comes from the heap and is cleared at once:
// a study runs many short runs on many threads, and mapping and unmapping
// pages for each of them costs more than clearing a little memory (every
// unmapping interrupts the other threads to flush their address caches).
class zeroed_pages {
public:
    explicit zeroed_pages(std::size_t bytes);
    ~zeroed_pages();
    zeroed_pages(zeroed_pages&& other) noexcept
        : mapping_(std::exchange(other.mapping_, nullptr)),
          mapped_bytes_(std::exchange(other.mapped_bytes_, 0)),
          start_(std::exchange(other.start_, nullptr)) {}
    zeroed_pages& operator=(zeroed_pages&&) = delete;
    zeroed_pages(const zeroed_pages&) = delete;
    zeroed_pages& operator=(const zeroed_pages&) = delete;

    void* data() const { return start_; }

private:
    void* mapping_;
    std::size_t mapped_bytes_;
    void* start_;
};

// A fixed number of T, each all zero bytes until written. For tables that are
// large and mostly left alone: nothing writes the zeros, so only the pages a
// run touches are ever mapped. All-zero bytes must be the value a T starts
// with (zero counts, null pointers, as a value-initialised T of plain
// numbers and pointers has on this platform).
template <typename T>
class zeroed_table {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>,
                  "the table never constructs nor destroys its elements");

public:
    explicit zeroed_table(std::size_t count) : pages_(bytes_for(count)), size_(count) {}

    std::size_t size() const { return size_; }
    T* data() { return static_cast<T*>(pages_.data()); }
    const T* data() const { return static_cast<const T*>(pages_.data()); }
    T& operator[](std::size_t i) { return data()[i]; }
    const T& operator[](std::size_t i) const { return data()[i]; }

private:
    static std::size_t bytes_for(std::size_t count);

    zeroed_pages pages_;
    std::size_t size_;
};

template <typename T>
std::size_t zeroed_table<T>::bytes_for(std::size_t count) {
    static_assert(alignof(T) <= 4096, "pages are aligned to 4 KiB at least");
    if (count > static_cast<std::size_t>(-1) / 2 / sizeof(T)) throw std::bad_array_new_length();
    return count * sizeof(T);
}

}  // namespace resmac
