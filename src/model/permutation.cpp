#include "model/permutation.hpp"

#include <cmath>

namespace resmac {
namespace {

// 1..free_count, from one draw scaled in single precision.
int draw_rank(random_stream& random, int free_count) {
    const float product = random.uniform() * static_cast<float>(free_count);
    return static_cast<int>(std::ceil(static_cast<double>(product)));
}

// Index of the rank-th free marker (counting from 1), which it then takes.
int take_free(std::vector<char>& taken, int rank) {
    int seen = 0;
    for (int i = 1;; ++i) {
        if (!taken[i] && ++seen == rank) {
            taken[i] = 1;
            return i;
        }
    }
}

}  // namespace

void permutation_drawer::draw(std::vector<int>& pattern, random_stream& random, int n) {
    value_taken_.assign(static_cast<std::size_t>(n) + 1, 0);
    position_taken_.assign(static_cast<std::size_t>(n) + 1, 0);
    for (int free_count = n; free_count >= 1; --free_count) {
        const int value = take_free(value_taken_, draw_rank(random, free_count));
        const int position = take_free(position_taken_, draw_rank(random, free_count));
        pattern[position] = value;
    }
}

}  // namespace resmac
