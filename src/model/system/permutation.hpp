#pragma once

#include <vector>

#include "random/ran2.hpp"

namespace resmac {

// Draws uniformly random permutations of 1..n into pattern[1..n] (pattern
// needs room for indices 0..n; entry 0 is left alone). Each of the n rounds
// draws twice: first the rank of the value among those still free, then the
// rank of the position among the free positions, so a permutation consumes
// exactly 2n draws. Keeps its tables between calls.
//   cost: O(n log n) per permutation; finding the free entry of a given rank
//         and taking it cost O(log n) each, on a Fenwick tree of free counts.
//         Up to `short_limit` entries a plain list of the free ones is
//         faster: the rank is an index, and taking the entry moves the
//         entries behind it, O(n) ints but no unpredictable branch.
//   memory: two tables of n + 1 ints
class permutation_drawer {
public:
    void draw(std::vector<int>& pattern, random_stream& random, int n);

    static constexpr int short_limit = 64;

private:
    // Free entries 1..n, n at most short_limit, in increasing order.
    class short_free_list {
    public:
        void reset(int n);
        int take(int rank);

    private:
        static constexpr int chunk = 8;
        int entries_[short_limit + chunk] = {};  // room for a whole chunk past the last entry
        int count_ = 0;
    };

    // Free entries 1..n, as prefix counts in a Fenwick tree.
    class free_entries {
    public:
        void reset(int n);
        // The index of the rank-th free entry (counting from 1), which it then takes.
        int take(int rank);

    private:
        std::vector<int> tree_;  // tree_[i]: free entries in (i - lowbit(i), i]
        int top_bit_ = 0;        // the largest power of two not above n
    };
    template <typename Free>
    static void draw_with(Free& values, Free& positions, std::vector<int>& pattern, random_stream& random, int n);

    free_entries values_, positions_;
    short_free_list short_values_, short_positions_;
};

void generate_uniform_distribution_pattern(std::vector<int>& pattern, random_stream& random, int n);

}  // namespace resmac
