/*
 * Decides how many replications a point needs to reach a target precision. It judges growing
 * prefixes of the replications, each time from replication 0, and stops at the first prefix that
 * is incomplete, precise enough or at the maximum. It keeps no state between calls, so the same
 * stored values give the same decision.
 */
#include "study/plan/precision_decision.hpp"

#include <algorithm>
#include <cmath>

#include "study/statistics/t_interval.hpp"

namespace resmac::study {
namespace {

bool all_stored(const std::vector<replication_values>& replications, int n) {
    // This check comes first because the range below must not run past the end.
    if (static_cast<int>(replications.size()) < n) return false;
    return std::all_of(replications.begin(), replications.begin() + n,
                       [](const replication_values& r) { return r.stored; });
}

struct judgement {
    bool met = true;
    double reached = std::numeric_limits<double>::quiet_NaN();
    std::vector<figure> unjudged;
};

// The relative half-width of every target figure over replications 0 .. n-1.
judgement judge(const precision_target& target, const std::vector<replication_values>& replications, int n) {
    judgement result;
    bool unknown = false;
    double worst = 0;
    bool any = false;
    for (std::size_t f = 0; f < target.figures.size(); ++f) {
        std::vector<double> samples;
        for (int i = 0; i < n; ++i) samples.push_back(replications[static_cast<std::size_t>(i)].figures.at(f));
        const interval estimate = t_interval(samples);
        // Relative width has no meaning here, so the figure is set aside without clearing met. If
        // all figures end this way, the point counts as met.
        if (!std::isfinite(estimate.mean) || estimate.mean == 0) {
            result.unjudged.push_back(target.figures[f]);
            continue;
        }
        // NaN when fewer than two replications gave a number: not reached.
        const double relative = estimate.half_width / std::fabs(estimate.mean);
        // Written as a negation so that NaN also counts as not met.
        if (!(relative <= target.relative_half_width)) result.met = false;
        if (std::isnan(relative)) unknown = true;
        else worst = std::max(worst, relative);
        any = true;
    }
    // One figure of unknown width makes the overall value unknown, even if others were measured.
    if (any && !unknown) result.reached = worst;
    return result;
}

}  // namespace

point_decision decide_point(const precision_target& target, const std::vector<replication_values>& replications) {
    point_decision decision;
    // With min 5, batch 5 and max 12, the prefixes judged are 5, 10 and 12. The batch must be
    // positive for n to grow.
    int n = std::min(target.min, target.max);
    while (true) {
        decision.replications = n;
        // Returns unsettled, asking for n replications, while judged and reached still describe
        // the previous prefix.
        if (!all_stored(replications, n)) return decision;
        judgement verdict = judge(target, replications, n);
        decision.judged = n;
        decision.reached = verdict.reached;
        decision.unjudged = std::move(verdict.unjudged);
        if (verdict.met || n >= target.max) {
            decision.settled = true;
            decision.stopped_at_max = !verdict.met;
            return decision;
        }
        n = std::min(n + target.batch, target.max);
    }
}

}  // namespace resmac::study
