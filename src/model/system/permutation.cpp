#include "model/system/permutation.hpp"

#include <cstring>

#include "model/core/invariants.hpp"
#include "toolkit/numeric.hpp"

namespace resmac {
namespace {

// 1..free_count, from one draw scaled in single precision.
int draw_rank(random_stream& random, int free_count) {
    const float product = random.uniform() * static_cast<float>(free_count);
    return ceil_to_int(static_cast<double>(product));
}

int lowbit(int i) { return i & -i; }

}  // namespace

// Every entry free: node i covers lowbit(i) entries, all free.
void permutation_drawer::free_entries::reset(int n) {
    tree_.resize(static_cast<std::size_t>(n) + 1);
    for (int i = 1; i <= n; ++i) tree_[i] = lowbit(i);
    top_bit_ = 1;
    while (top_bit_ * 2 <= n) top_bit_ *= 2;
}

// Descends from the top bit: `at` stays the largest index whose prefix holds
// fewer than `rank` free entries, so at + 1 is the entry sought.
int permutation_drawer::free_entries::take(int rank) {
    const int n = static_cast<int>(tree_.size()) - 1;
    RESMAC_CHECK(rank >= 1);
    int at = 0;
    for (int step = top_bit_; step > 0; step /= 2) {
        const int next = at + step;
        if (next <= n && tree_[next] < rank) {
            at = next;
            rank -= tree_[next];
        }
    }
    const int taken = at + 1;
    RESMAC_CHECK(taken <= n);  // the rank did not exceed the free entries
    for (int i = taken; i <= n; i += lowbit(i)) tree_[i] -= 1;
    return taken;
}

void permutation_drawer::short_free_list::reset(int n) {
    RESMAC_CHECK(n <= short_limit);
    for (int i = 0; i < n; ++i) entries_[i] = i + 1;
    count_ = n;
}

int permutation_drawer::short_free_list::take(int rank) {
    RESMAC_CHECK(1 <= rank && rank <= count_);
    const int taken = entries_[rank - 1];
    // The entries behind move up by one, a chunk of fixed size at a time:
    // each chunk is read before the write that overlaps the next.
    for (int at = rank - 1; at < count_ - 1; at += chunk) {
        int moved[chunk];
        std::memcpy(moved, entries_ + at + 1, sizeof moved);
        std::memcpy(entries_ + at, moved, sizeof moved);
    }
    --count_;
    return taken;
}

template <typename Free>
void permutation_drawer::draw_with(Free& values, Free& positions, std::vector<int>& pattern, random_stream& random,
                                   int n) {
    values.reset(n);
    positions.reset(n);
    for (int free_count = n; free_count >= 1; --free_count) {
        const int value = values.take(draw_rank(random, free_count));
        const int position = positions.take(draw_rank(random, free_count));
        pattern[position] = value;
    }
}

void permutation_drawer::draw(std::vector<int>& pattern, random_stream& random, int n) {
    if (n == 0) return;
    if (n <= short_limit)
        draw_with(short_values_, short_positions_, pattern, random, n);
    else
        draw_with(values_, positions_, pattern, random, n);
}

void generate_uniform_distribution_pattern(std::vector<int>& pattern, random_stream& random, int n) {
    permutation_drawer().draw(pattern, random, n);
}

}  // namespace resmac
