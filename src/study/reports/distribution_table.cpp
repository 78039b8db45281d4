/*
 * Maps distribution names to ids by exact match, and takes a run's values for an id out of its
 * results in one common shape, a list of lists.
 */
#include "study/reports/distribution_table.hpp"

namespace resmac::study {

std::optional<distribution> find_distribution(std::string_view name) {
    for (const distribution_info& d : distribution_table)
        if (d.name == name) return d.id;
    return std::nullopt;
}

std::vector<std::vector<double>> values_of(const run_results& results, distribution d) {
    switch (d) {
        case distribution::uncollided_distribution:
            return {results.uncollided_distribution};
        case distribution::reattempt_offset_shares: {
            // Without re-attempts this gives no lists at all, whereas the mean offsets below still
            // give one list, then empty.
            std::vector<std::vector<double>> groups;
            for (const reattempt_group& group : results.reattempts) groups.push_back(group.offset_share);
            return groups;
        }
        case distribution::reattempt_mean_offsets: {
            std::vector<double> means;
            for (const reattempt_group& group : results.reattempts) means.push_back(group.mean_offset);
            return {means};
        }
        case distribution::success_by_attempt:
            return {results.success_by_attempt};
        case distribution::attempt_share:
            return {results.attempt_share};
        case distribution::max_attempt_loss_prob:
            return {{results.max_attempt_loss_prob}};
    }
    // Reached only for a value outside the enum, since the switch covers each enumerator.
    return {};
}

}  // namespace resmac::study
