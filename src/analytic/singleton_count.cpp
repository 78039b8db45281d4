/*
 * Computes how many slots end up with exactly one user. For equally likely slots, users are thrown
 * in one at a time and every intermediate count is kept as a table row. For groups of slots with
 * different chances, the users are split over the groups one after another by binomial shares, and
 * each group's table supplies its singletons. A group's table must therefore match its slot count
 * and have rows up to the number of users.
 */
#include "analytic/singleton_count.hpp"

#include <algorithm>
#include <cmath>

namespace resmac {

// Row u holds the chances of s singletons after u users. Two slots and two users give 0.5 for none
// and 0.5 for two. With zero slots, row 0 alone holds any mass.
std::vector<std::vector<double>> equal_slot_singletons(int slots, int max_users) {
    // State (s, t): s slots hold one user, t slots two or more.
    const int s_max = std::min(slots, max_users);
    // A crowded slot takes at least two users, which bounds t by half of them.
    const int t_max = std::min(slots, max_users / 2);
    std::vector<std::vector<double>> state(s_max + 1, std::vector<double>(t_max + 1, 0.0));
    std::vector<std::vector<double>> rows(max_users + 1, std::vector<double>(s_max + 1, 0.0));
    state[0][0] = 1.0;
    rows[0][0] = 1.0;
    const double n = slots;
    for (int u = 1; u <= max_users; ++u) {
        std::vector<std::vector<double>> next(s_max + 1, std::vector<double>(t_max + 1, 0.0));
        for (int s = 0; s <= std::min(s_max, u - 1); ++s)
            for (int t = 0; t <= t_max && s + 2 * t <= u - 1; ++t) {
                const double p = state[s][t];
                if (p == 0.0) continue;
                const int empty = slots - s - t;
                // The next user lands in an empty slot, on a singleton or in a crowded slot, with
                // chances that sum to 1. The guards also keep the indexes s + 1, s - 1 and t + 1
                // within the arrays.
                if (empty > 0) next[s + 1][t] += p * (empty / n);
                if (s > 0) next[s - 1][t + 1] += p * (s / n);
                if (t > 0) next[s][t] += p * (t / n);
            }
        state.swap(next);
        for (int s = 0; s <= s_max; ++s)
            for (int t = 0; t <= t_max; ++t) rows[u][s] += state[s][t];
    }
    return rows;
}

namespace {

// Terms of a binomial distribution this much smaller than its largest add
// nothing a double can hold to the sums they enter.
constexpr double negligible_share = 1e-18;

// P(j of `trials` fall in) with chance x each, for the j from `first` on
// where it is not negligible; 0 elsewhere.
struct binomial_terms {
    int first = 0;
    std::vector<double> pmf;
};

binomial_terms binomial_pmf(int trials, double x) {
    // The certain cases are answered directly, since the logarithms and the odds below need x
    // strictly between 0 and 1.
    if (x <= 0.0) return {0, {1.0}};
    if (x >= 1.0) return {trials, {1.0}};
    // Starting at the most likely count, through logarithms, avoids underflow: with 2000 trials at
    // 0.5, the term for 0 is too small for a double. For 10 trials at 0.3 the mode is floor(3.3) =
    // 3.
    const int mode = std::min(trials, static_cast<int>(std::floor((trials + 1) * x)));
    const double peak = std::exp(std::lgamma(trials + 1.0) - std::lgamma(mode + 1.0) -
                                 std::lgamma(trials - mode + 1.0) + mode * std::log(x) +
                                 (trials - mode) * std::log1p(-x));
    const double odds = x / (1.0 - x);
    std::vector<double> below, above;  // from the mode outwards
    // Both p and j are doubles here, so j / (trials - j + 1) is a true quotient and not an integer
    // division.
    for (double p = peak, j = mode; j > 0 && p > negligible_share * peak; --j) {
        p *= j / (trials - j + 1) / odds;
        below.push_back(p);
    }
    for (double p = peak, j = mode; j < trials && p > negligible_share * peak; ++j) {
        p *= (trials - j) / (j + 1) * odds;
        above.push_back(p);
    }
    binomial_terms terms{mode - static_cast<int>(below.size()), {}};
    terms.pmf.assign(below.rbegin(), below.rend());
    terms.pmf.push_back(peak);
    terms.pmf.insert(terms.pmf.end(), above.begin(), above.end());
    return terms;
}

}  // namespace

// Users left unplaced after the last group are the silent ones, so silence needs no group of its
// own.
std::vector<double> singleton_distribution(const std::vector<slot_group>& groups, double silent, int users) {
    int slots = 0;
    double remaining_mass = std::max(silent, 0.0);
    for (const slot_group& g : groups) {
        slots += g.size;
        remaining_mass += g.size * g.probability;
    }
    const int s_max = std::min(slots, users);
    // placed[u][s]: u users placed in the groups so far, s singletons among them.
    std::vector<std::vector<double>> placed(users + 1, std::vector<double>(s_max + 1, 0.0));
    placed[0][0] = 1.0;
    int s_reached = 0;
    for (const slot_group& g : groups) {
        const double mass = g.size * g.probability;
        // The share is conditional on having missed the earlier groups. Masses 0.2 and 0.4 with
        // silence 0.4 give shares 0.2 / 1.0 = 0.2 and then 0.4 / 0.8 = 0.5. The clamp absorbs
        // rounding left by the subtractions.
        const double share = remaining_mass > 0.0 ? std::clamp(mass / remaining_mass, 0.0, 1.0) : 0.0;
        remaining_mass -= mass;
        const int group_s_max = std::min(g.size, users);
        std::vector<std::vector<double>> next(users + 1, std::vector<double>(s_max + 1, 0.0));
        for (int u = 0; u <= users; ++u) {
            const std::vector<double>& before = placed[u];
            if (std::all_of(before.begin(), before.end(), [](double p) { return p == 0.0; })) continue;
            const binomial_terms terms = binomial_pmf(users - u, share);
            for (std::size_t t = 0; t < terms.pmf.size(); ++t) {
                const int j = terms.first + static_cast<int>(t);
                // Given that j users fell into this group, they are spread evenly over its slots,
                // so row j applies and its singletons add to those already counted.
                const std::vector<double>& within = (*g.singletons)[j];
                for (int s = 0; s <= s_reached; ++s) {
                    if (before[s] == 0.0) continue;
                    const double p = before[s] * terms.pmf[t];
                    for (int s2 = 0; s2 <= std::min(group_s_max, j); ++s2)
                        if (s + s2 <= s_max) next[u + j][s + s2] += p * within[s2];
                }
            }
        }
        s_reached = std::min(s_max, s_reached + group_s_max);
        placed.swap(next);
    }
    // Summing over the number of placed users leaves the singleton count alone; without groups the
    // result is a single 1.
    std::vector<double> distribution(s_max + 1, 0.0);
    for (const std::vector<double>& row : placed)
        for (int s = 0; s <= s_max; ++s) distribution[s] += row[s];
    return distribution;
}

}  // namespace resmac
