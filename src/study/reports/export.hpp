#pragma once

#include <cstddef>
#include <functional>
#include <ostream>
#include <vector>

#include "study/plan/study_plan.hpp"
#include "study/reports/model_beside.hpp"
#include "study/reports/summary.hpp"
#include "study/store/result_store.hpp"

namespace resmac::study {

// The run export's columns besides the eleven parameters and the figures, in
// their order; the parameters follow `point`, the figures `events_executed`.
namespace run_column {
inline constexpr const char* point = "point";
inline constexpr const char* replication = "replication";
inline constexpr const char* status = "status";
inline constexpr const char* message = "message";
inline constexpr const char* program_version = "program_version";
inline constexpr const char* program_commit = "program_commit";
inline constexpr const char* wall_time = "wall_time";
inline constexpr const char* events_executed = "events_executed";
inline constexpr const char* max_attempt_loss_prob = "max_attempt_loss_prob";
inline constexpr const char* uncollided_distribution = "uncollided_distribution";
inline constexpr const char* reattempt_offset_shares = "reattempt_offset_shares";
inline constexpr const char* reattempt_mean_offsets = "reattempt_mean_offsets";
inline constexpr const char* success_by_attempt = "success_by_attempt";
inline constexpr const char* attempt_share = "attempt_share";
}  // namespace run_column

const char* status_name(run_status status);
std::vector<double> mean_offsets(const run_results& results);

// Calls visit(point, run) for every stored run of the plan, in plan order,
// with everything stored about it; one run is held at a time.
void for_each_stored_run(const study_plan& plan, result_store& store,
                         const std::function<void(std::size_t, const run_record&)>& visit);

// Every stored run of the plan, in plan order, written as it is read: point,
// the eleven arguments, replication, status, version, timing, every figure and
// the distributions.
void write_runs_csv(std::ostream& out, const study_plan& plan, result_store& store);
void write_runs_json(std::ostream& out, const study_plan& plan, result_store& store);

// One row per point: the eleven arguments (with the seed of replication 0),
// the run counts, and for every figure its mean, 95% half-width and n. With
// the model's predictions, its regime, iterations and one value per figure
// follow (CSV: `model_regime`, `model_iterations`, `<figure>_model`, empty
// where the model does not cover it; JSON: "model", null without one).
void write_summary_csv(std::ostream& out, const study_plan& plan, const std::vector<point_summary>& summaries,
                       const std::vector<std::optional<model_prediction>>* model = nullptr);
void write_summary_json(std::ostream& out, const study_plan& plan, const std::vector<point_summary>& summaries,
                        const std::vector<std::optional<model_prediction>>* model = nullptr);

// The distributions' summary in long form: one row per point, distribution
// and index, with the eleven arguments, the distribution's name, the index
// ("j:f" for the frame offset f of re-attempt j; empty for the loss to the
// attempt limit), the mean, 95% half-width and n.
void write_distributions_csv(std::ostream& out, const study_plan& plan, const std::vector<point_summary>& summaries);

}  // namespace resmac::study
