#pragma once

#include <cstddef>
#include <cstdint>

#include "model/zeroed_table.hpp"

namespace resmac {

// One row of `row_length` T for each of the ids 1..max_id, every cell zero
// until written. Rows are placed one after the other in the order their ids
// first ask for them, so a run in which few of many ids ever act touches
// only as much memory as those few need; the table of places costs four
// bytes per id. Place 0 is a row that is never handed out for writing: it
// is what an id without a row reads.
//   cost: one extra load per lookup, to find the row's place
template <typename T>
class rows_by_first_use {
public:
    rows_by_first_use(int max_id, int row_length)
        : row_length_(static_cast<std::size_t>(row_length)),
          place_(static_cast<std::size_t>(max_id) + 1),
          cells_((static_cast<std::size_t>(max_id) + 1) * row_length_) {}

    // The row of `id`, placed now if it has none yet.
    T* row(int id) {
        std::uint32_t& place = place_[static_cast<std::size_t>(id)];
        if (place == 0) [[unlikely]]
            place = ++placed_;
        return &cells_[place * row_length_];
    }
    // The row of `id`, or a row of zeros if it has none.
    const T* row(int id) const { return &cells_[place_[static_cast<std::size_t>(id)] * row_length_]; }
    bool has_row(int id) const { return place_[static_cast<std::size_t>(id)] != 0; }

    std::size_t placed_rows() const { return placed_; }

private:
    std::size_t row_length_;
    zeroed_table<std::uint32_t> place_;  // 0: no row yet
    zeroed_table<T> cells_;              // row at place p: cells p * row_length ...
    std::uint32_t placed_ = 0;
};

}  // namespace resmac
