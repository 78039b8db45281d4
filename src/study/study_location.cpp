/*
 * Finds a study's results database and loads its plan or its stored results, turning a missing
 * database into advice to run the study first.
 */
#include "study/study_location.hpp"

#include <string>
#include <system_error>

#include "study/plan/study_file.hpp"

namespace resmac::study {

std::filesystem::path study_location::database_path() const {
    if (database) return *database;
    // Only the last extension is replaced: "a.b.txt" gives "a.b.sqlite".
    std::filesystem::path path = study;
    return path.replace_extension(".sqlite");
}

study_plan load_plan(const study_location& location) { return plan_study(read_study_file(location.study)); }

// The readers go point by point and need no list of runs.
study_plan load_points(const study_location& location) { return plan_points(read_study_file(location.study)); }

result_store open_results(const study_location& location) {
    try {
        return result_store::open_existing(location.database_path());
    } catch (const store_error& error) {
        std::error_code ignored;
        // A file that exists has some other trouble, so its own error goes on unchanged. The
        // error_code overload keeps this check from throwing an error of its own.
        if (std::filesystem::exists(location.database_path(), ignored)) throw;
        throw store_error(location.database_path().string() + ": no results yet; run 'resmac-study run " +
                          location.study.string() + "' first");
    }
}

}  // namespace resmac::study
