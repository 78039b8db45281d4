// Fills a results database with every run of a study without simulating them:
// replication 0 of each point is simulated once, and every replication stores
// that record with its figures scaled by a factor of its own, through the
// store's own inserts in groups, as `run` stores them. For the readers'
// benchmarks at sizes that simulating would take too long to reach.
//
//   store_filler STUDY.toml DATABASE
#include <cstdio>
#include <exception>
#include <vector>

#include "study/plan/study_file.hpp"
#include "study/plan/study_plan.hpp"
#include "study/running/runner.hpp"
#include "study/store/result_store.hpp"

using namespace resmac;
using namespace resmac::study;

namespace {

// A replication of the point's record: each figure scaled by a factor near 1
// that differs between replications, so the summaries have a spread to sum.
run_record replication_of(const run_record& first, const planned_run& run) {
    run_record record = first;
    record.parameters = run.parameters;
    record.replication = run.replication;
    record.results.parameters = run.parameters;
    const double factor = 1.0 + 0.001 * static_cast<double>((run.replication * 7919) % 1000 - 500) / 500.0;
    for (double& value : record.results.figures) value *= factor;
    return record;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: store_filler STUDY.toml DATABASE\n");
        return 2;
    }
    try {
        const study_plan plan = plan_study(read_study_file(argv[1]));
        result_store store = result_store::open_for_writing(argv[2]);
        std::vector<run_record> group;
        run_record first;
        for (const planned_run& run : plan.runs) {
            if (run.replication == 0) first = execute_run(run);
            group.push_back(replication_of(first, run));
            if (group.size() == 2000) {
                store.insert(group);
                group.clear();
            }
        }
        store.insert(group);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
