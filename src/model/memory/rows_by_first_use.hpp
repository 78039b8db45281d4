#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>

#include "model/memory/zeroed_table.hpp"

namespace resmac {

// One row of `row_length` T for each of the ids 1..max_id, every cell zero
// until written. Rows are placed one after the other in the order their ids
// first ask for them, so a run in which few of many ids ever act touches
// only as much memory as those few need; the table of places costs four
// bytes per id. The first row is never handed out for writing: it is what
// an id without a row reads.
//   cost: one extra load per lookup, to find where the row starts
template <typename T>
class rows_by_first_use {
public:
    rows_by_first_use(int max_id, int row_length)
        : row_length_(static_cast<std::uint32_t>(row_length)),
          start_(static_cast<std::size_t>(max_id) + 1),
          cells_(cell_count(max_id, row_length)) {}

    // The row of `id`, placed now if it has none yet.
    T* row(int id) {
        std::uint32_t& start = start_[static_cast<std::size_t>(id)];
        if (start == 0) [[unlikely]]
            start = place_next();
        return &cells_[start];
    }
    // The row of `id`, or a row of zeros if it has none.
    const T* row(int id) const { return &cells_[start_[static_cast<std::size_t>(id)]]; }
    bool has_row(int id) const { return start_[static_cast<std::size_t>(id)] != 0; }
    // Starts fetching the row of `id` into the cache, for a pass that reads
    // the rows in id order and so jumps about among the places.
    void prefetch(int id) const {
        const char* first = reinterpret_cast<const char*>(row(id));
        for (std::size_t at = 0; at < row_length_ * sizeof(T); at += 64) __builtin_prefetch(first + at);
    }

    std::size_t placed_rows() const { return next_start_ / row_length_ - 1; }

private:
    static std::size_t cell_count(int max_id, int row_length) {
        const std::size_t cells = (static_cast<std::size_t>(max_id) + 1) * static_cast<std::size_t>(row_length);
        if (cells > UINT32_MAX) throw std::length_error("rows_by_first_use: more cells than 32-bit starts can reach");
        return cells;
    }

    // The new row is written once, with the zeros it already holds, so that
    // its pages are first touched by a write: the first touch by a read
    // would map the kernel's zero page and the first write fault again.
    std::uint32_t place_next() {
        const std::uint32_t start = next_start_;
        next_start_ += row_length_;
        std::memset(static_cast<void*>(&cells_[start]), 0, row_length_ * sizeof(T));
        return start;
    }

    std::uint32_t row_length_;
    zeroed_table<std::uint32_t> start_;  // first cell of each id's row; 0: no row yet
    zeroed_table<T> cells_;
    std::uint32_t next_start_ = row_length_;  // the first row, at 0, stays zero
};

}  // namespace resmac
