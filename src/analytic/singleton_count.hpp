#pragma once

// The number of request slots that hold exactly one request, when users
// choose slots independently: the distribution of uncollided requests in a
// frame. Exact, by dynamic programming.

#include <vector>

namespace resmac {

// P(s singleton slots | u users), u = 0..max_users, when each of the u users
// picks one of `slots` equal slots uniformly: row u, entry s.
std::vector<std::vector<double>> equal_slot_singletons(int slots, int max_users);

// Slots that each user picks with the same probability, per slot.
struct slot_group {
    int size = 0;
    double probability = 0;  // of one slot of the group, per user
    const std::vector<std::vector<double>>* singletons = nullptr;  // equal_slot_singletons(size, >= users)
};

// P(S = s), s = 0..(slots in all groups), for `users` independent users,
// each in one slot of the groups or silent with probability `silent`
// (1 minus the groups' total). The users are split among the groups one
// group at a time (a binomial share of those left), then spread within it.
std::vector<double> singleton_distribution(const std::vector<slot_group>& groups, double silent, int users);

}  // namespace resmac
