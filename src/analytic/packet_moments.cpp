/*
 * Derives one packet's fate from a solved fixed point. A single attempt's outcome is a sum over
 * the slot classes, while the service moments come from a backward walk that folds each attempt
 * into the moments of the gaps after it. A repeating last attempt is solved in closed form first
 * and starts that walk; otherwise it starts from zeros, which stand for a dropped packet.
 */
#include "analytic/packet_moments.hpp"

#include <cmath>

namespace resmac {

namespace {

// The failure chance of a request in a slot of class c.
double failure_in_class(const contention_solution& s, std::size_t c) {
    return s.collision[c] + (1.0 - s.collision[c]) * s.blocked_if_alone[c];
}

// E[gap; failed] of an attempt: its slot decides both its gap and its fate.
double gap_if_failed(const contention_solution& s, const attempt_profile& attempt) {
    // Gap and failure both depend on the slot, so the product is taken per class; multiplying the
    // attempt's mean gap by its failure chance would lose that link.
    double sum = 0;
    for (std::size_t c = 0; c < s.profile.classes.size(); ++c)
        sum += s.profile.classes[c].size * attempt.slot_probability[c] * attempt.gap_given_slot[c] *
               failure_in_class(s, c);
    return sum;
}

// Moments of V_a, the frames of gaps from attempt a on, given the packet makes it.
struct remaining {
    double mean = 0, second_moment = 0;
    double success = 0;             // P(delivered eventually)
    double mean_if_delivered = 0;   // E[V_a; delivered]
};

// Expands V = gap + [failed] V'. The square's cross term needs the gap joined with failure, hence
// gap_failed. For mean gap 2, failure 0.5, gap_failed 1 and a drop afterwards, the mean is 2,
// success 0.5 and mean_if_delivered 1, which is not yet divided by success.
remaining one_attempt_before(const attempt_profile& attempt, double failure, double gap_failed, const remaining& next) {
    remaining r;
    r.mean = attempt.mean_gap + failure * next.mean;
    r.second_moment = attempt.gap_second_moment + 2 * gap_failed * next.mean + failure * next.second_moment;
    r.success = (1.0 - failure) + failure * next.success;
    r.mean_if_delivered = (attempt.mean_gap - gap_failed) + gap_failed * next.success + failure * next.mean_if_delivered;
    return r;
}

// The repeating last attempt: V = gap + [failed] V', V' an independent copy.
remaining repeating(const attempt_profile& attempt, double failure, double gap_failed) {
    remaining r;
    r.mean = attempt.mean_gap / (1.0 - failure);
    r.second_moment = (attempt.gap_second_moment + 2 * gap_failed * r.mean) / (1.0 - failure);
    r.success = 1.0;
    r.mean_if_delivered = r.mean;
    return r;
}

}  // namespace

attempt_outcome attempt_at(const contention_solution& s, int attempt) {
    const int listed = static_cast<int>(s.profile.attempts.size());
    const int index = (attempt <= listed ? attempt : listed) - 1;
    const attempt_profile& profile = s.profile.attempts[index];
    attempt_outcome outcome;
    outcome.failure = s.failure[index];
    // For a listed attempt the exponent is 0 and the stored reach stands. With 5 listed attempts,
    // attempt 7 uses index 4 and reach rho_5 * f^2.
    outcome.reach = s.reach[index] * std::pow(outcome.failure, attempt - 1 - index);
    for (std::size_t c = 0; c < s.profile.classes.size(); ++c) {
        const double share = s.profile.classes[c].size * profile.slot_probability[c];
        const double alone = share * (1.0 - s.collision[c]);
        outcome.collided += share * s.collision[c];
        outcome.blocked += alone * s.blocked_if_alone[c];
        outcome.grant_slot += alone * s.grant_slot_if_alone[c];
    }
    outcome.granted = 1.0 - outcome.failure;
    return outcome;
}

service_moments service_moments_of(const contention_solution& s) {
    const std::vector<attempt_profile>& attempts = s.profile.attempts;
    remaining after;
    std::size_t a = attempts.size();
    if (s.profile.last_repeats) {
        // Taken out of the count so that the loop below does not fold the repeating attempt in a
        // second time.
        --a;
        after = repeating(attempts[a], s.failure[a], gap_if_failed(s, attempts[a]));
    }
    while (a-- > 0) after = one_attempt_before(attempts[a], s.failure[a], gap_if_failed(s, attempts[a]), after);
    service_moments moments;
    moments.mean = 1.0 + after.mean;
    moments.second_moment = 1.0 + 2 * after.mean + after.second_moment;
    moments.success = after.success;
    // Turns the joint mean into one given delivery, so success must be above 0; the first frame is
    // added outside the division.
    moments.mean_if_delivered = 1.0 + after.mean_if_delivered / after.success;
    return moments;
}

}  // namespace resmac
