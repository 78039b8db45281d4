#include "model/memory/rows_by_first_use.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <utility>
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
    int row_length;  // of the second table; the first has rows of one cell, fixed in its type
    row_numbering numbering;
    friend std::ostream& operator<<(std::ostream& out, const rows_case& c) {
        return out << c.max_id << " ids, rows of " << c.row_length << ", numbered "
                   << (c.numbering == row_numbering::by_id ? "by id" : "by first use");
    }
};

class RowsByFirstUse : public ::testing::TestWithParam<rows_case> {};

// How an id asks for rows of two tables that share one order: the second
// table's rows then sit at numbers the first table handed out, and the
// reverse, and each table has rows it never wrote.
enum class asks { neither, first_only, second_only, first_then_second, second_then_first };

asks way_of(int id) { return static_cast<asks>(id % 5); }

// Every id asks in an order unlike the ids, once for its first table and, in
// a second pass in another order, for the other: all rows read zeros until
// written, through either table, rows an id never wrote read zeros after,
// one lookup of the order numbers an id's rows in both tables (by its first
// ask, or by the id itself), and no two rows share a cell.
TEST_P(RowsByFirstUse, TwoTablesShareOneOrderAndKeepRowsApart) {
    const auto [max_id, row_length, numbering] = GetParam();
    const bool by_id = numbering == row_numbering::by_id;
    first_use_order order(max_id, numbering);
    rows_by_first_use<cell, 1> records(order);
    rows_by_first_use<cell> rows(order, row_length);
    const auto& records_view = records;
    const auto& rows_view = rows;
    // A record holds {id, -1}, a row's cell c {id, c}.
    auto write = [&](bool into_records, int id) {
        auto fill = [id](auto& table, int length, int first_column) {
            const auto& view = table;
            for (int c = 0; c < length; ++c) {
                ASSERT_EQ(view.row(id)[c].id, 0) << id << " " << c;
                table.row(id)[c] = {id, first_column + c};
            }
        };
        if (into_records)
            fill(records, 1, -1);
        else
            fill(rows, row_length, 0);
    };
    std::vector<int> first_asks(static_cast<std::size_t>(max_id) + 1, 0);
    int asked = 0, highest_asking = 0;
    for (const long long step : {7919LL, 104729LL}) {
        const bool second_pass = step != 7919LL;
        for (int k = 0; k < max_id; ++k) {
            const int id = 1 + static_cast<int>((k * step) % max_id);
            const asks way = way_of(id);
            bool into_records;
            if (way == asks::neither) continue;
            if (!second_pass) {
                into_records = way == asks::first_only || way == asks::first_then_second;
                first_asks[id] = ++asked;
                highest_asking = std::max(highest_asking, id);
            } else {
                if (way == asks::first_only || way == asks::second_only) continue;
                into_records = way == asks::second_then_first;
            }
            write(into_records, id);
        }
    }
    EXPECT_EQ(order.placed_rows(), static_cast<std::uint32_t>(by_id ? highest_asking : asked));
    for (int id = 1; id <= max_id; ++id) {
        const asks way = way_of(id);
        const bool records_written =
            way == asks::first_only || way == asks::first_then_second || way == asks::second_then_first;
        const bool rows_written =
            way == asks::second_only || way == asks::first_then_second || way == asks::second_then_first;
        // By id, every id up to the highest that asked has a row, of zeros if it never asked.
        const bool has_row = by_id ? id <= highest_asking : way != asks::neither;
        ASSERT_EQ(order.row_of(id), static_cast<std::uint32_t>(by_id ? (has_row ? id : 0) : first_asks[id])) << id;
        ASSERT_EQ(records_view.has_row(id), has_row) << id;
        ASSERT_EQ(rows_view.has_row(id), has_row) << id;
        const cell record = records_view.row(id)[0];
        ASSERT_EQ(record.id, records_written ? id : 0) << id;
        ASSERT_EQ(record.column, records_written ? -1 : 0) << id;
        for (int c = 0; c < row_length; ++c) {
            const cell expected = rows_written ? cell{id, c} : cell{0, 0};
            ASSERT_EQ(rows_view.row(id)[c].id, expected.id) << id << " " << c;
            ASSERT_EQ(rows_view.row(id)[c].column, expected.column) << id << " " << c;
        }
    }
}

std::vector<rows_case> sizes_both_ways() {
    std::vector<rows_case> cases;
    for (const row_numbering numbering : {row_numbering::by_first_use, row_numbering::by_id})
        for (const auto& [max_id, row_length] : {std::pair{1, 1}, std::pair{2, 3}, std::pair{9, 2}, std::pair{1000, 1},
                                                // past 2 MiB of cells: the huge-page path
                                                std::pair{20000, 11}})
            cases.push_back({max_id, row_length, numbering});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Sizes, RowsByFirstUse, ::testing::ValuesIn(sizes_both_ways()));

// The page faults of this thread so far.
long page_faults() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}

// A row is handed out for writing already written, with its zeros, so that
// its pages are first touched by a write (a first read would map the kernel's
// zero page, and the first write fault again): reading it and then writing it
// costs no page fault. That holds too for the rows of ids that another table
// of the order placed first: this one writes them when it first hands out a
// row beyond them. The rows table spans four huge pages, the passed-over rows
// three of them.
TEST(RowsByFirstUse, RowsAreWrittenBeforeTheyAreHandedOut) {
    const int max_id = 16384, row_length = 32, placed_by_records = 12000;
    for (const row_numbering numbering : {row_numbering::by_first_use, row_numbering::by_id}) {
        first_use_order order(max_id, numbering);
        rows_by_first_use<cell, 1> records(order);
        rows_by_first_use<cell> rows(order, row_length);
        const auto& view = rows;
        for (int id = 1; id <= placed_by_records; ++id) records.row(id)[0] = {id, -1};
        rows.row(placed_by_records);
        long faults = 0;
        for (int id = 1; id <= max_id; ++id) {
            cell* row = rows.row(id);
            const long before = page_faults();
            std::int64_t read = 0;
            for (int c = 0; c < row_length; ++c) read += view.row(id)[c].id;
            for (int c = 0; c < row_length; ++c) row[c] = {id, c};
            faults += page_faults() - before;
            ASSERT_EQ(read, 0) << id;
        }
        EXPECT_EQ(faults, 0) << (numbering == row_numbering::by_id ? "by id" : "by first use");
        for (int id = 1; id <= max_id; ++id) ASSERT_EQ(view.row(id)[row_length - 1].id, id) << id;
    }
}

}  // namespace
}  // namespace resmac
