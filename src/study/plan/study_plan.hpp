#pragma once

#include <compare>
#include <map>
#include <optional>
#include <cstddef>
#include <string>
#include <vector>

#include "model/core/parameters.hpp"
#include "model/tables/parameter_table.hpp"
#include "study/plan/study_file.hpp"

namespace resmac::study {

// What makes a run the same run: its eleven arguments and its replication index.
struct run_identity {
    parameter_values values{};
    int replication = 0;
    auto operator<=>(const run_identity&) const = default;
};

struct planned_run {
    std::size_t point = 0;
    int replication = 0;
    run_parameters parameters;
    run_identity identity() const { return {values_of(parameters), replication}; }
};

// One combination of swept values; its seed is that of replication 0.
struct study_point {
    parameter_values values{};
    int replications = 1;  // replications 0 .. replications - 1 belong to the study as it stands
};

// A study expanded into every point and every run, all of them accepted by the
// simulator's own checks.
struct study_plan {
    study_definition definition;
    std::vector<study_point> points;  // the cartesian product, last axis fastest, without
                                      // repeats of a point whose rules ignore a swept value
    std::vector<planned_run> runs;    // point by point, replications in order
};

// Replication i at a point runs with the point's seed minus i, so every point
// sees the same seeds. Throws study_error naming the first refused point. A
// fixed count gives every point its replications; a precision target gives
// each its first `min`, and the results decide the rest (see set_replications).
study_plan plan_study(const study_definition& definition);
// The same checks without the list of runs, for the commands that only read:
// the runs of point p are its replications 0 to points[p].replications - 1.
study_plan plan_points(const study_definition& definition);
// The runs of the plan as it stands, listed or not.
std::size_t run_count(const study_plan& plan);
// The same checks without the list of runs, for the commands that only read:
// the runs of a point are its replications 0 to count - 1.
study_plan plan_points(const study_definition& definition);
std::size_t run_count(const study_plan& plan);

// Gives point p replications[p] replications, each at least the first round and
// at most the study's maximum, and lays out the runs again.
void set_replications(study_plan& plan, const std::vector<int>& replications);

// The plan with every point at the study's maximum of replications: every run
// a precision study may come to hold.
study_plan full_extent(const study_plan& plan);

// Replication `replication` of point `point`: the point's seed minus the replication.
planned_run run_of(const study_plan& plan, std::size_t point, int replication);

// Finds the point a run belongs to by its arguments: the point's seed is the
// run's seed plus its replication.
class point_index {
public:
    explicit point_index(const study_plan& plan);
    // The point, if the run is replication 0 .. max_replications - 1 of one.
    std::optional<std::size_t> point_of(const run_identity& run) const;

private:
    std::map<parameter_values, std::size_t> points_;
    int max_replications_ = 0;
};

// "the run 8 3 5 20 4 6 10 200 -1 1 10 (replication 0)": its arguments as
// the simulator takes them, then "with backoff = linear, ..." for the rules
// and values that are not the defaults.
std::string describe_run(const run_parameters& parameters, int replication);

// "point 3 (N-user = 10, arrival_rate = 200)", or "point 0" without a sweep.
std::string describe_point(const study_plan& plan, std::size_t point);

}  // namespace resmac::study
