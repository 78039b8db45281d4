/*
 * Finds the per-attempt failure chances by damped iteration. Each round turns the assumed failures
 * into how often a packet makes each attempt, that into per-slot sending, collision and blocking
 * chances, and these back into the failures they cause. Once assumed and caused failures agree
 * within the tolerance, or the iteration limit is reached, the states are formed again from the
 * final failures, so that the returned vectors belong together. The singleton tables depend on
 * class sizes and the user count alone, so they are built once and lent by pointer to every round.
 */
#include "analytic/contention_fixed_point.hpp"

#include <algorithm>
#include <cmath>
#include <map>

#include "analytic/singleton_count.hpp"

namespace resmac {

namespace {

// A repeating last attempt fails geometrically often; kept below 1 so that
// the expected number of its attempts stays finite while iterating.
constexpr double largest_repeating_failure = 1.0 - 1e-15;

using singleton_table = std::vector<std::vector<double>>;

// The equal-slot tables each class needs: its own size (all users) and one
// less (the others, when a tagged request is alone in one of its slots).
class singleton_tables {
public:
    // Keyed by size, so classes share tables: sizes 3 and 4 need the tables for 3, 2 and 4. A
    // class must have at least one slot, because size - 1 is built as well.
    singleton_tables(const std::vector<slot_class>& classes, int users) {
        for (const slot_class& c : classes)
            for (int size : {c.size, c.size - 1})
                if (!tables_.contains(size)) tables_.emplace(size, equal_slot_singletons(size, users));
    }
    // The pointer lives as long as this object: map nodes do not move, and nothing is added after
    // construction. A size that was not built makes at() throw.
    const singleton_table* of(int size) const { return &tables_.at(size); }

private:
    std::map<int, singleton_table> tables_;
};

// One entry per slot class, each about a single slot of that class. The last vector joins
// collision and blocking into the chance that a request in the slot fails.
struct slot_state {
    std::vector<double> sending, collision, blocked_if_alone, grant_slot_if_alone, failure_in_slot;
};

struct packet_state {
    std::vector<double> reach, expected_attempts;
    double mean_cycle = 1;
};

packet_state packet_state_of(const backoff_profile& profile, const std::vector<double>& failure) {
    packet_state state;
    const std::size_t attempts = profile.attempts.size();
    double reach = 1.0;
    for (std::size_t a = 0; a < attempts; ++a) {
        state.reach.push_back(reach);
        const bool repeats = profile.last_repeats && a + 1 == attempts;
        // The repeating entry stands for 1 + f + f^2 + ... = 1 / (1 - f) attempts: reached with
        // chance 0.2 and failing half the time, it counts as 0.4 attempts per packet.
        const double expected = repeats ? reach / (1.0 - std::min(failure[a], largest_repeating_failure)) : reach;
        state.expected_attempts.push_back(expected);
        state.mean_cycle += expected * profile.attempts[a].mean_gap;
        reach *= failure[a];
    }
    return state;
}

// The tagged class gives up one slot, the one the tagged request occupies; -1 tags none. Classes
// left without slots are dropped. The groups point into the tables, which must outlive them.
std::vector<slot_group> groups_of(const std::vector<slot_class>& classes, const std::vector<double>& sending,
                                  const singleton_tables& tables, int tagged_class, double scale) {
    std::vector<slot_group> groups;
    for (std::size_t c = 0; c < classes.size(); ++c) {
        const int size = classes[c].size - (static_cast<int>(c) == tagged_class ? 1 : 0);
        if (size > 0) groups.push_back({size, sending[c] * scale, tables.of(size)});
    }
    return groups;
}

double total_sending(const std::vector<slot_class>& classes, const std::vector<double>& sending) {
    double tau = 0;
    for (std::size_t c = 0; c < classes.size(); ++c) tau += classes[c].size * sending[c];
    return tau;
}

// Blocked chance and expected data slot of a request alone in a slot of the
// class, from the distribution of the other singletons S: U = 1 + S share
// min(U, k) data slots in random order.
void settle_alone_request(slot_state& state, std::size_t c, const std::vector<double>& others, int k) {
    double blocked = 0, grant_slot = 0;
    for (std::size_t s = 0; s < others.size(); ++s) {
        // With k = 2 and two other singletons, three requests share two data slots: blocked gains
        // 1/3 and grant_slot 2/3 * 1.5 = 1, each weighted by the chance of that count. The grant
        // chance is already inside grant_slot, so a mean slot given a grant needs a division by
        // that chance.
        const double uncollided = 1.0 + s;
        const double granted = std::min(uncollided, static_cast<double>(k));
        blocked += others[s] * (uncollided - granted) / uncollided;
        grant_slot += others[s] * granted / uncollided * (granted + 1) / 2;
    }
    state.blocked_if_alone[c] = blocked;
    state.grant_slot_if_alone[c] = grant_slot;
}

slot_state slot_state_of(const backoff_profile& profile, const packet_state& packets, double starts_per_frame,
                         const run_parameters& p, const singleton_tables& tables) {
    const std::size_t classes = profile.classes.size();
    slot_state state;
    state.sending.assign(classes, 0.0);
    for (std::size_t a = 0; a < profile.attempts.size(); ++a)
        for (std::size_t c = 0; c < classes; ++c)
            state.sending[c] += packets.expected_attempts[a] * profile.attempts[a].slot_probability[c];
    // Attempts per packet times packets started per frame gives one user's chance to send in a
    // slot. A given load can push this above 1 while iterating, hence the clamp.
    for (double& q : state.sending) q = std::clamp(q * starts_per_frame, 0.0, 1.0);
    const double tau = std::min(total_sending(profile.classes, state.sending), 1.0);
    state.collision.assign(classes, 0.0);
    state.blocked_if_alone.assign(classes, 0.0);
    state.grant_slot_if_alone.assign(classes, 0.0);
    state.failure_in_slot.assign(classes, 0.0);
    const int others = p.num_users - 1;
    for (std::size_t c = 0; c < classes; ++c) {
        const double q = state.sending[c];
        // With a single user the exponent is 0, so pow yields 1 and the collision chance is 0,
        // even at q = 1.
        state.collision[c] = 1.0 - std::pow(1.0 - q, others);
        // At q = 1 the scale below would divide by zero, so the alone-in-slot values stay 0. With
        // other users present the collision chance is then 1 and their weight in the failure is 0.
        if (q < 1.0) {
            // Being alone means that no other user chose this slot, so their remaining choices are
            // rescaled to sum to 1. With q = 0.2 and tau = 0.6 the scale is 1.25: the other slots
            // carry 0.4 * 1.25 = 0.5 and silence 0.5.
            const double scale = 1.0 / (1.0 - q);
            const std::vector<slot_group> groups =
                groups_of(profile.classes, state.sending, tables, static_cast<int>(c), scale);
            settle_alone_request(state, c, singleton_distribution(groups, (1.0 - tau) * scale, others),
                                 p.num_data_slots);
        }
        state.failure_in_slot[c] =
            state.collision[c] + (1.0 - state.collision[c]) * state.blocked_if_alone[c];
    }
    return state;
}

double starts_per_frame(const packet_state& packets, std::optional<double> packets_per_frame) {
    return packets_per_frame ? *packets_per_frame : 1.0 / packets.mean_cycle;
}

// An attempt's failure is the average of the slot failures, weighted by the chance of drawing each
// slot. A class counts size times because its probability is that of one slot.
std::vector<double> failures_caused(const backoff_profile& profile, const slot_state& slots) {
    std::vector<double> failure;
    for (const attempt_profile& attempt : profile.attempts) {
        double f = 0;
        for (std::size_t c = 0; c < profile.classes.size(); ++c)
            f += profile.classes[c].size * attempt.slot_probability[c] * slots.failure_in_slot[c];
        failure.push_back(std::clamp(f, 0.0, 1.0));
    }
    return failure;
}

double largest_difference(const std::vector<double>& a, const std::vector<double>& b) {
    double largest = 0;
    for (std::size_t i = 0; i < a.size(); ++i) largest = std::max(largest, std::abs(a[i] - b[i]));
    return largest;
}

}  // namespace

contention_solution solve_contention(const run_parameters& p, std::optional<double> packets_per_frame) {
    contention_solution solution;
    solution.profile = build_backoff_profile(p);
    const backoff_profile& profile = solution.profile;
    const singleton_tables tables(profile.classes, p.num_users);

    // The map is decreasing in f, so plain iteration swings about the fixed
    // point; a step of half the change damps it, and a swing that grows
    // halves the step again.
    std::vector<double> failure(profile.attempts.size(), 0.0);
    // Two probabilities differ by at most 1, so starting from 2 keeps the first round from halving
    // the step.
    double step = 0.5, last_change = 2.0;
    for (solution.iterations = 1; solution.iterations <= fixed_point_iteration_limit; ++solution.iterations) {
        const packet_state packets = packet_state_of(profile, failure);
        const slot_state slots = slot_state_of(profile, packets, starts_per_frame(packets, packets_per_frame), p, tables);
        const std::vector<double> caused = failures_caused(profile, slots);
        const double change = largest_difference(caused, failure);
        // Leaving before the update keeps the failures that passed the test, not a further step
        // from them.
        if (change <= fixed_point_tolerance) {
            solution.converged = true;
            break;
        }
        // The step is not raised again, and the floor of 1/64, five halvings from 0.5, keeps the
        // iteration moving.
        if (change > last_change) step = std::max(step / 2, 1.0 / 64);
        last_change = change;
        for (std::size_t a = 0; a < failure.size(); ++a) failure[a] += step * (caused[a] - failure[a]);
    }
    // A loop that runs out leaves the counter one past the limit. The results are still filled in
    // then, with converged left false.
    solution.iterations = std::min(solution.iterations, fixed_point_iteration_limit);

    // After a round without convergence the failures have moved on from the states computed in it,
    // so both are formed anew here.
    const packet_state packets = packet_state_of(profile, failure);
    const slot_state slots = slot_state_of(profile, packets, starts_per_frame(packets, packets_per_frame), p, tables);
    solution.failure = failure;
    solution.reach = packets.reach;
    solution.expected_attempts = packets.expected_attempts;
    solution.mean_cycle = packets.mean_cycle;
    solution.sending = slots.sending;
    solution.collision = slots.collision;
    solution.blocked_if_alone = slots.blocked_if_alone;
    solution.grant_slot_if_alone = slots.grant_slot_if_alone;
    const double tau = std::min(total_sending(profile.classes, slots.sending), 1.0);
    // Here no request is tagged: all users and slots count, with unscaled probabilities, whereas
    // the per-class blocking looked at the other users alone.
    solution.uncollided_distribution =
        singleton_distribution(groups_of(profile.classes, slots.sending, tables, -1, 1.0), 1.0 - tau, p.num_users);
    return solution;
}

}  // namespace resmac
