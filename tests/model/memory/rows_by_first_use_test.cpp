#include "model/memory/rows_by_first_use.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "model/memory/large_table_allocator.hpp"
#include "model/memory/memory_units.hpp"
#include "model/memory/zeroed_table.hpp"

namespace resmac {
namespace {

TEST(ZeroedTable, StartsAtZeroAndKeepsWhatIsWrittenAtBothEnds) {
    // Below the huge-page size, at it and past it, and one that ends inside a huge page.
    for (const std::size_t count : {std::size_t{1}, std::size_t{1000}, huge_page_worth_from / sizeof(double),
                                    3 * huge_page / sizeof(double), 5 * huge_page / 2 / sizeof(double) + 1}) {
        zeroed_table<double> t(count);
        ASSERT_EQ(t.size(), count);
        if (count * sizeof(double) >= huge_page_worth_from) {
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(t.data()) % huge_page, 0u) << "a large table starts on a huge page";
        }
        for (std::size_t i = 0; i < count; i += 97) ASSERT_EQ(t[i], 0.0) << i;
        t[0] = 1.5;
        t[count - 1] = -2.5;
        EXPECT_EQ(t[0], count == 1 ? -2.5 : 1.5);
        EXPECT_EQ(t[count - 1], -2.5);
    }
}

// A table touched all over takes whole huge pages only where it fills them
// at least three quarters: a ring of 512 KiB would keep four times its size
// resident in one.
TEST(LargeTableAllocator, TakesHugePagesOnlyWhereTheyWouldBeMostlyFull) {
    struct size_case {
        std::size_t bytes;
        bool huge;
    };
    constexpr std::size_t kib = 1024;
    const std::vector<size_case> cases{
        {100 * kib, false},   {huge_page / 4, false},    {huge_page / 2, false}, {huge_page / 4 * 3, true},
        {huge_page, true},    {huge_page + 1, false},    {huge_page / 2 * 7, true}, {10 * huge_page - 5, true},
    };
    for (const size_case& c : cases) {
        EXPECT_EQ(fills_huge_pages(c.bytes), c.huge) << c.bytes << " bytes";
        void* block = allocate_large_table(c.bytes);
        if (c.huge) {
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % huge_page, 0u) << c.bytes << " bytes";
        }
        static_cast<unsigned char*>(block)[c.bytes - 1] = 1;  // the whole block is there to write
        free_large_table(block);
    }
}

struct cell {
    std::int64_t id;
    std::int64_t column;
};

struct rows_case {
    int max_id;
    int row_length;
};

class RowsByFirstUse : public ::testing::TestWithParam<rows_case> {};

// Rows are asked for in an order unlike the ids, and half of the ids never
// ask: those read zeros before and after, and no two rows share a cell.
TEST_P(RowsByFirstUse, PlacesEachRowOnceAndKeepsRowsApart) {
    const auto [max_id, row_length] = GetParam();
    rows_by_first_use<cell> rows(max_id, row_length);
    const auto& view = rows;
    std::vector<int> order;
    for (int k = 0; k < max_id; ++k) order.push_back(1 + static_cast<int>((k * 7919LL) % max_id));
    for (int id : order) {
        ASSERT_EQ(view.row(id)[row_length - 1].id, 0) << id;
        if (id % 2 == 1) continue;
        for (int c = 0; c < row_length; ++c) rows.row(id)[c] = {id, c};
    }
    EXPECT_EQ(rows.placed_rows(), static_cast<std::size_t>(max_id / 2));
    for (int id = 1; id <= max_id; ++id) {
        ASSERT_EQ(view.has_row(id), id % 2 == 0) << id;
        for (int c = 0; c < row_length; ++c) {
            const cell expected = id % 2 == 0 ? cell{id, c} : cell{0, 0};
            ASSERT_EQ(view.row(id)[c].id, expected.id) << id << " " << c;
            ASSERT_EQ(view.row(id)[c].column, expected.column) << id << " " << c;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, RowsByFirstUse,
                         ::testing::Values(rows_case{1, 1}, rows_case{2, 3}, rows_case{1000, 1},
                                           // past 2 MiB of cells: the huge-page path
                                           rows_case{20000, 11}));

TEST(RowsByFirstUse, RefusesMoreCellsThanItsStartsCanReach) {
    EXPECT_THROW(rows_by_first_use<char>(1 << 30, 8), std::length_error);
}

}  // namespace
}  // namespace resmac
