// A run whose queues outgrow the memory it may use ends with one line and a
// failing status, never an abort.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../support/child_process.hpp"

namespace resmac {
namespace {

struct memory_case {
    std::string name;
    std::vector<std::string> arguments;
    int exit_code;
    std::string err;
};

void PrintTo(const memory_case& c, std::ostream* os) { *os << c.name; }

class SimulatorMemory : public ::testing::TestWithParam<memory_case> {};

// Under an address-space limit of 1 GB, as `ulimit -v 1000000` sets it.
TEST_P(SimulatorMemory, EndsWithOneLineWhenMemoryRunsOut) {
    if (RESMAC_SANITIZED) GTEST_SKIP() << "the sanitizers cannot start under an address-space limit";
    const memory_case& c = GetParam();
    std::vector<std::string> argv{RESMAC_EXECUTABLE};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    const auto result = testing::run_child(argv, testing::output_target::file, {std::nullopt, 1000000ull * 1024});
    EXPECT_EQ(result.exit_code, c.exit_code);
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.err, c.err);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, SimulatorMemory,
    ::testing::Values(
        memory_case{"WithinTheLimit", {"8", "3", "5", "20", "4", "6", "10", "200", "-1", "1", "10"}, 0, ""},
        // A million packets a second at each of 100 000 users, nothing leaving.
        memory_case{"QueuesOutgrowTheLimit",
                    {"8", "3", "5", "100000", "4", "6", "2000000000", "1e6", "-1", "1", "1.5"},
                    1,
                    "Out of memory: the run needs more memory than it may use\n"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace resmac
