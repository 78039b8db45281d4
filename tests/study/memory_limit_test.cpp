// A run that runs out of memory is stored as failed with its line; the study
// goes on with the others.
#include <gtest/gtest.h>

#include <string>

#include "../support/child_process.hpp"
#include "study/store/result_store.hpp"
#include "test_support.hpp"

namespace resmac::study {
namespace {

TEST(StudyMemory, ARunThatRunsOutOfMemoryIsStoredAsFailed) {
    if (RESMAC_SANITIZED) GTEST_SKIP() << "the sanitizers cannot start under an address-space limit";
    testing::scratch_directory scratch;
    // At 100 000 users a million packets a second each fill the memory; five
    // users at the same rate stay small.
    const auto study = testing::write_file(scratch / "memory.toml", R"(
[base]
W_0 = 8
r = 3
R = 5
m-request-slot = 4
k-data-slot = 6
buffer_size = 2000000000
arrival_rate = 1e6
transient-time = 1
simulation-time = 1.5
[sweep]
N-user = [5, 100000]
)");
    const auto result = resmac::testing::run_child({RESMAC_STUDY_EXE, "run", study.string(), "-j", "1"},
                                                   resmac::testing::output_target::file,
                                                   {std::nullopt, 1000000ull * 1024});
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.err, "");

    const std::vector<run_record> stored = result_store::open_existing(scratch / "memory.sqlite").load_runs();
    ASSERT_EQ(stored.size(), 2u);
    for (const run_record& record : stored) {
        if (record.parameters.num_users == 5) {
            EXPECT_EQ(record.status, run_status::done);
            EXPECT_EQ(record.message, "");
        } else {
            EXPECT_EQ(record.status, run_status::failed);
            EXPECT_EQ(record.message, "Out of memory: the run needs more memory than it may use");
        }
    }
}

}  // namespace
}  // namespace resmac::study
