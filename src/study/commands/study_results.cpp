#include "study/commands/study_results.hpp"

#include "study/commands/command_support.hpp"
#include "study/running/replication_rounds.hpp"

namespace resmac::study {

std::optional<std::string> judge_other_runs(const study_plan& plan, result_store& store,
                                            const study_location& location) {
    // Replications beyond the study's at its own points (a loosened target, a
    // smaller count) are left out quietly, as before: they are this study's.
    // Other runs may be storing runs meanwhile: both counts from one snapshot.
    const auto [held, at_points] = store.count_held(plan);
    if (held == at_points) return std::nullopt;
    const std::string database = location.database_path().string();
    if (at_points == 0)
        throw store_error(database + ": none of its " + std::to_string(held) + (held == 1 ? " run is" : " runs are") +
                          " of " + location.study.string() +
                          " as it stands; is it another study's database? (--db names the study's own)");
    const std::size_t others = held - at_points;
    return "warning: " + database + " also holds " + std::to_string(others) +
           (others == 1 ? " run" : " runs") + " at points that are not in the study as it stands; they are left out";
}

study_results read_results(const study_location& location) {
    study_results results{load_points(location), open_results(location), {}, std::nullopt};
    results.decisions = bring_up_to_date(results.plan, &results.store);
    results.warning = judge_other_runs(results.plan, results.store, location);
    return results;
}

}  // namespace resmac::study
