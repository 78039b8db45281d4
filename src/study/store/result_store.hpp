#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "model/results.hpp"
#include "study/store/sqlite_handle.hpp"
#include "study/plan/study_plan.hpp"

namespace resmac::study {

enum class run_status { done, failed };

// Everything the store keeps about one finished run.
struct run_record {
    run_parameters parameters;
    int replication = 0;
    run_status status = run_status::done;
    std::string message;          // the run's diagnostic lines, newline-separated
    std::string program_version;
    double wall_seconds = 0;
    run_results results;          // a failed run has no figures (all NaN)

    run_identity identity() const { return {values_of(parameters), replication}; }
};

inline constexpr int store_schema_version = 1;

// The SQLite file of a study: one row per finished run, keyed by its identity,
// with the run's distributions in child tables. Each insert is one transaction,
// so a killed process loses only the runs that had not been stored.
class result_store {
public:
    // Creates the file and its tables when missing (for `run`).
    static result_store open_for_writing(const std::filesystem::path& path);
    // Opens a database that must exist already (for reading commands).
    static result_store open_existing(const std::filesystem::path& path);

    // Stores the run; false (and nothing changed) when its identity is held already.
    bool insert(const run_record& record);

    std::map<run_identity, run_status> statuses();
    // Every run with its distributions, in the order they were stored.
    std::vector<run_record> load_runs();
    // Removes the failed runs among `identities`; returns how many went.
    std::size_t remove_failed(const std::set<run_identity>& identities);

private:
    explicit result_store(std::unique_ptr<sqlite_connection> db) : db_(std::move(db)) {}
    void create_schema();
    void check_schema_version();

    std::unique_ptr<sqlite_connection> db_;
};

}  // namespace resmac::study
