#pragma once

#include <vector>

#include "random/ran2.hpp"

namespace resmac {

// Draws uniformly random permutations of 1..n into pattern[1..n] (pattern
// needs room for indices 0..n; entry 0 is left alone). Each of the n rounds
// draws twice: first the value among those still free, then the position, so
// a permutation consumes exactly 2n draws. Keeps its markers between calls.
class permutation_drawer {
public:
    void draw(std::vector<int>& pattern, random_stream& random, int n);

private:
    std::vector<char> value_taken_, position_taken_;
};

inline void generate_uniform_distribution_pattern(std::vector<int>& pattern, random_stream& random, int n) {
    permutation_drawer().draw(pattern, random, n);
}

}  // namespace resmac
