#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "study/plan/study_plan.hpp"
#include "study/store/point_runs.hpp"
#include "study/store/run_record.hpp"
#include "study/store/run_writer.hpp"
#include "study/store/sqlite_handle.hpp"

namespace resmac::study {

// What one group of inserts added.
struct stored_runs {
    std::size_t runs = 0;
    std::size_t failed = 0;
};

// The SQLite file of a study: one row per finished run, keyed by its identity,
// with the run's distributions in child tables. A group of runs is stored in
// one transaction, so a killed process loses only the runs of the group it
// had not committed, never part of a run.
class result_store {
public:
    // Creates the file and its tables when missing, or upgrades an older
    // version in place (for `run`); refuses a database that is not ours.
    static result_store open_for_writing(const std::filesystem::path& path);
    // Opens a database that must exist already, read-only and as it is (for
    // the reading commands).
    static result_store open_existing(const std::filesystem::path& path);

    // Stores the runs in one transaction, skipping those whose identity is held already.
    stored_runs insert(const std::vector<run_record>& group);

    int schema_version() const { return schema_version_; }

    std::map<run_identity, run_status> statuses();

    // The points (seed of replication 0 in the seed's place) whose stored runs
    // come from more than one program version, with those versions in order.
    std::vector<std::pair<parameter_values, std::vector<std::string>>> points_of_mixed_versions();
    // How many stored runs another program version than `version` made.
    std::size_t runs_of_other_versions(std::string_view version);
    // Every stored run's identity, status and values of `figures` (NaN where
    // not a number), one row at a time.
    using figure_visitor = std::function<void(const run_identity&, run_status, const std::vector<double>&)>;
    void visit_figures(const std::vector<figure>& figures, const figure_visitor& visit);
    // A reader of the stored runs, point by point, of the columns selected.
    point_runs runs_by_point(run_selection selection) {
        return point_runs(*db_, std::move(selection), schema_version_);
    }
    // The runs held, of any study.
    std::size_t run_count();
    // The runs of the plan held, counted point by point through the index;
    // with `any_replication`, every run held at the plan's points.
    std::size_t runs_held(const study_plan& plan, bool any_replication = false);
    // Every run held and those at the plan's points, of any replication, both
    // from one snapshot of a database that other processes may be writing.
    struct held_counts {
        std::size_t all = 0;
        std::size_t at_points = 0;
    };
    held_counts count_held(const study_plan& plan);
    // Every run with its distributions, in the order they were stored.
    std::vector<run_record> load_runs();
    // Removes the failed runs among `identities`; returns how many went.
    std::size_t remove_failed(const std::set<run_identity>& identities);

private:
    result_store(std::unique_ptr<sqlite_connection> db, int version) : db_(std::move(db)), schema_version_(version) {}

    std::unique_ptr<sqlite_connection> db_;
    std::unique_ptr<run_writer> writer_;  // made on the first insert
    int schema_version_ = 0;
};

}  // namespace resmac::study
