#include "study/commands/command_support.hpp"

// Where a study and its results are, and the lookups of names that several
// subcommands share.

#include <string>
#include <system_error>

#include "study/plan/study_file.hpp"

namespace resmac::study {

study_plan load_plan(const study_location& location) { return plan_study(read_study_file(location.study)); }

// The readers go point by point and need no list of runs.
study_plan load_points(const study_location& location) { return plan_points(read_study_file(location.study)); }

result_store open_results(const study_location& location) {
    try {
        return result_store::open_existing(location.database_path());
    } catch (const store_error& error) {
        std::error_code ignored;
        if (std::filesystem::exists(location.database_path(), ignored)) throw;
        throw store_error(location.database_path().string() + ": no results yet; run 'resmac-study run " +
                          location.study.string() + "' first");
    }
}

figure figure_named(const std::string& name, const char* option) {
    if (auto found = find_figure(name)) return *found;
    throw study_error(std::string(option) + " " + name +
                      ": no such figure or distribution ('resmac-study figures' lists them)");
}

std::filesystem::path study_location::database_path() const {
    if (database) return *database;
    std::filesystem::path path = study;
    return path.replace_extension(".sqlite");
}

std::vector<figure> every_figure() {
    std::vector<figure> figures;
    for (const figure_info& info : figure_table()) figures.push_back(info.id);
    return figures;
}

}  // namespace resmac::study
