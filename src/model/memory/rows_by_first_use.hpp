#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "model/memory/zeroed_table.hpp"

namespace resmac {

// How the ids' rows are numbered. By first use, rows lie in the order the ids
// first ask, and a run in which few of many ids act touches only their rows;
// finding a row takes a lookup of its number. By id, row n belongs to id n
// and is found without that lookup; ids up to the highest that asked have
// their rows in memory, asked or not. Where nearly every id asks, the two
// take the same memory, and numbering by id saves the lookup on every access.
enum class row_numbering { by_first_use, by_id };

// The order in which the ids 1..max_id get their rows: each id's row number,
// 0 until it first asks, then (by first use) 1, 2, ... in the order of asking
// or (by id) its own number. Tables of rows that share one order keep all of
// an id's rows at the same number, so one lookup finds them all; the order
// costs four bytes per id, numbered by first use.
class first_use_order {
public:
    first_use_order(int max_id, row_numbering numbering)
        : max_id_(max_id), numbering_(numbering), row_numbers_(static_cast<std::size_t>(max_id) + 1) {}
    first_use_order(const first_use_order&) = delete;
    first_use_order& operator=(const first_use_order&) = delete;

    // The row number of `id`, the next one if it has none yet.
    std::uint32_t place(int id) {
        if (numbering_ == row_numbering::by_id) {
            const auto number = static_cast<std::uint32_t>(id);
            if (number > placed_rows_) placed_rows_ = number;
            return number;
        }
        std::uint32_t& number = row_numbers_[static_cast<std::size_t>(id)];
        if (number == 0) [[unlikely]]
            number = ++placed_rows_;
        return number;
    }
    // The row number of `id`; 0 if it has none. Numbered by id, every id up
    // to the highest that asked has one.
    std::uint32_t row_of(int id) const {
        if (numbering_ == row_numbering::by_id) {
            const auto number = static_cast<std::uint32_t>(id);
            return number <= placed_rows_ ? number : 0;
        }
        return row_numbers_[static_cast<std::size_t>(id)];
    }

    int max_id() const { return max_id_; }
    // Each id's row number, by id, for the tables of the order to read
    // directly; null when rows are numbered by id.
    const std::uint32_t* row_numbers() const {
        return numbering_ == row_numbering::by_id ? nullptr : row_numbers_.data();
    }
    // The rows placed: by first use their count, by id the highest number.
    std::uint32_t placed_rows() const { return placed_rows_; }

private:
    int max_id_;
    row_numbering numbering_;
    zeroed_table<std::uint32_t> row_numbers_;  // by first use only; never touched by id
    std::uint32_t placed_rows_ = 0;
};

// A row length not fixed in a table's type, given when the table is made.
inline constexpr std::size_t row_length_at_run_time = 0;

// One row of T for each id of a first_use_order, at the id's row number,
// every cell zero until written. Numbered by first use, rows lie one after
// the other in the order their ids first ask, so a run in which few of many
// ids ever act touches only as much memory as those few need. Row 0 is never
// handed out for writing: it is what an id without a row reads. Placed
// through any table of the order, an id has a row in all of them; one it has
// in a table that never wrote it reads as zeros there. A row length fixed in
// the type (a record per id: 1) spares a multiplication on every lookup.
//   cost: by first use one extra load per lookup, to find the row number
//   (tables that share the order share it); a compare with the rows zeroed
template <typename T, std::size_t RowLength = row_length_at_run_time>
class rows_by_first_use {
public:
    explicit rows_by_first_use(first_use_order& order) requires(RowLength != row_length_at_run_time)
        : rows_by_first_use(order, RowLength) {}
    rows_by_first_use(first_use_order& order, int row_length) requires(RowLength == row_length_at_run_time)
        : rows_by_first_use(order, static_cast<std::size_t>(row_length)) {}

    // The row of `id`, placed now if it has none yet. One compare finds a row
    // ready for writing: its number, less one, is below the rows zeroed (a
    // number 0, no row yet, wraps round to the largest).
    T* row(int id) {
        std::uint32_t number = row_number(id);
        if (number - 1 >= zeroed_rows_) [[unlikely]]
            number = place(id);
        return row_at(number);
    }
    // The row of `id`, or a row of zeros if it has none.
    const T* row(int id) const { return row_at(row_number(id)); }
    // False only for an id whose rows all read zeros: it never asked (by id,
    // none at or above it asked either).
    bool has_row(int id) const {
        if (row_numbers_ == nullptr) return static_cast<std::uint32_t>(id) <= order_->placed_rows();
        return row_number(id) != 0;
    }
    // Starts fetching the row of `id` into the cache, for a pass that reads
    // the rows in id order and so jumps about among the places.
    void prefetch(int id) const {
        const char* first = reinterpret_cast<const char*>(row(id));
        for (std::size_t at = 0; at < row_length() * sizeof(T); at += 64) __builtin_prefetch(first + at);
    }

private:
    rows_by_first_use(first_use_order& order, std::size_t row_length)
        : order_(&order),
          row_numbers_(order.row_numbers()),
          row_length_(row_length),
          cells_((static_cast<std::size_t>(order.max_id()) + 1) * row_length) {}

    std::size_t row_length() const {
        if constexpr (RowLength != row_length_at_run_time)
            return RowLength;
        else
            return row_length_;
    }
    std::uint32_t row_number(int id) const {
        if (row_numbers_ == nullptr) return static_cast<std::uint32_t>(id);
        return row_numbers_[static_cast<std::size_t>(id)];
    }
    T* row_at(std::uint32_t number) { return &cells_[number * row_length()]; }
    const T* row_at(std::uint32_t number) const { return &cells_[number * row_length()]; }

    // The row number of `id`, given now if it has none. The rows of this
    // table up to it are written once, with the zeros they already hold, so
    // that their pages are first touched by a write: the first touch by a
    // read would map the kernel's zero page and the first write fault again.
    // Rows are numbered in increasing order, so this is mostly the one new
    // row; those it passes over belong to ids placed through another table
    // or, numbered by id, to ids that have not asked.
    std::uint32_t place(int id) {
        const std::uint32_t number = order_->place(id);
        if (number > zeroed_rows_) {
            T* first = row_at(zeroed_rows_ + 1);
            std::memset(static_cast<void*>(first), 0, (number - zeroed_rows_) * row_length() * sizeof(T));
            zeroed_rows_ = number;
        }
        return number;
    }

    first_use_order* order_;
    // The order's, read here without a detour through it; null when rows
    // are numbered by id, so that telling the two apart costs no extra load.
    const std::uint32_t* row_numbers_;
    std::size_t row_length_;
    zeroed_table<T> cells_;
    std::uint32_t zeroed_rows_ = 0;  // rows 1..zeroed_rows_ are written; row 0 stays zero
};

}  // namespace resmac
