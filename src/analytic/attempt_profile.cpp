#include "analytic/attempt_profile.hpp"

#include <algorithm>
#include <set>

#include "model/policies/backoff_rule.hpp"

namespace resmac {

int attempt_window(const run_parameters& parameters, int attempt) {
    return backoff_rule(parameters).window(attempt);
}

namespace {

// Attempts the profile lists: all R with a limit; without one, up to the
// first attempt from which on every re-attempt draws among W_max slots.
int listed_attempts(const run_parameters& p) {
    if (!attempts_unlimited(p.max_attempt)) return p.max_attempt;
    return std::max(p.truncation_number + 1, 2);
}

// Slot i has floor(W / m) + [i <= W mod m] positions among 1..W, so the
// classes end at every W_a mod m that is not 0, and at m.
std::vector<slot_class> slot_classes(const std::vector<int>& windows, int m) {
    std::set<int> ends{m};
    for (int w : windows)
        if (w % m != 0) ends.insert(w % m);
    std::vector<slot_class> classes;
    int first = 1;
    for (int end : ends) {
        classes.push_back({first, end - first + 1});
        first = end + 1;
    }
    return classes;
}

attempt_profile profile_of(int window, int m, bool first_attempt, const std::vector<slot_class>& classes) {
    attempt_profile profile;
    profile.window = window;
    const double shift = first_attempt ? 1.0 : 0.0;
    for (const slot_class& c : classes) {
        const int last_slot = c.first + c.size - 1;
        // Positions of one slot of the class, lying in frames 1..n, one each.
        const double n = window / m + (last_slot <= window % m ? 1 : 0);
        const double probability = n / window;
        const double mean_frame = (n + 1) / 2;
        const double frame_square = (n + 1) * (2 * n + 1) / 6;
        const double gap = n > 0 ? mean_frame - shift : 0.0;
        const double gap_square = n > 0 ? frame_square - 2 * shift * mean_frame + shift * shift : 0.0;
        profile.slot_probability.push_back(probability);
        profile.gap_given_slot.push_back(gap);
        profile.mean_gap += c.size * probability * gap;
        profile.gap_second_moment += c.size * probability * gap_square;
    }
    return profile;
}

}  // namespace

backoff_profile build_backoff_profile(const run_parameters& p) {
    const int attempts = listed_attempts(p);
    std::vector<int> windows;
    for (int a = 1; a <= attempts; ++a) windows.push_back(attempt_window(p, a));
    backoff_profile profile;
    profile.classes = slot_classes(windows, p.num_request_slots);
    for (int a = 1; a <= attempts; ++a)
        profile.attempts.push_back(profile_of(windows[a - 1], p.num_request_slots, a == 1, profile.classes));
    profile.last_repeats = attempts_unlimited(p.max_attempt);
    return profile;
}

}  // namespace resmac
