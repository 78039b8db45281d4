#pragma once

#include <array>
#include <cstddef>

namespace resmac {

// Whether row i of a table keyed by an enum carries the id whose index is i,
// so that the table can be read by id. For compile-time checks of the tables.
template <typename Row, std::size_t N>
constexpr bool rows_in_id_order(const std::array<Row, N>& rows) {
    for (std::size_t i = 0; i < N; ++i)
        if (index_of(rows[i].id) != i) return false;
    return true;
}

}  // namespace resmac
