#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "model/core/results.hpp"
#include "study/store/sqlite_handle.hpp"

namespace resmac::study {

// The distributions as schema versions before the encoded ones kept them:
// one row per number in four child tables, NULL for not a number. Readers of
// such a database, and the upgrade that encodes them, read them run by run.
class child_table_distributions {
public:
    explicit child_table_distributions(sqlite_connection& db);

    // The distributions of the run with this id into `results`, as those
    // versions read them back: both attempt lists as long as the longer one.
    void read(std::int64_t run_id, run_results& results);

    // Every child table of those versions, for the upgrade to drop.
    static const std::vector<const char*>& tables();

private:
    std::vector<std::unique_ptr<sqlite_statement>> children_;
};

}  // namespace resmac::study
