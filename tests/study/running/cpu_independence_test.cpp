// The same study stores the same doubles whichever variant of the C library's
// mathematical functions the processor leads it to: the C library picks an
// FMA variant of log on processors that have FMA and a plain one elsewhere,
// and GLIBC_TUNABLES can make it take the plain one here.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "study/store/result_store.hpp"
#include "test_support.hpp"

namespace resmac::study {
namespace {

using testing::run_child;

const std::string plain_variants = "GLIBC_TUNABLES=glibc.cpu.hwcaps=-AVX2_Usable,-FMA_Usable,-AVX2,-FMA";

std::vector<std::string> under(const std::string& setting, std::vector<std::string> argv) {
    argv.insert(argv.begin(), {"/usr/bin/env", setting});
    return argv;
}

bool same_bits(double a, double b) {
    return (std::isnan(a) && std::isnan(b)) || std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

void expect_same_doubles(const std::vector<double>& a, const std::vector<double>& b, const std::string& what) {
    ASSERT_EQ(a.size(), b.size()) << what;
    for (std::size_t i = 0; i < a.size(); ++i) EXPECT_TRUE(same_bits(a[i], b[i])) << what << " [" << i << "]";
}

// Runs are stored as they finish, on several threads.
std::vector<run_record> in_plan_order(std::vector<run_record> runs) {
    std::sort(runs.begin(), runs.end(), [](const run_record& x, const run_record& y) {
        return std::pair(x.parameters.arrival_rate, x.parameters.seed) < std::pair(y.parameters.arrival_rate, y.parameters.seed);
    });
    return runs;
}

TEST(cpu_independence, a_study_stores_the_same_doubles_with_either_variant_of_the_c_library) {
    testing::scratch_directory scratch;
    const auto usual = run_child({C_LIBRARY_LOG_PROBE});
    const auto plain = run_child(under(plain_variants, {C_LIBRARY_LOG_PROBE}));
    ASSERT_EQ(usual.exit_code, 0);
    ASSERT_EQ(plain.exit_code, 0);
    if (usual.out == plain.out)
        GTEST_SKIP() << "the C library computes log(0x1.036208p-8) the same with " << plain_variants
                     << " (" << usual.out << "): this processor offers no second variant to compare with";

    // 120 runs of 1000 users with about 30 arrivals each. The two variants of
    // the library's log differ on about one float in 10^5, and most such
    // differences vanish when the interval is added to a later time; with
    // the library's log, this study stored different doubles for a few runs.
    const auto study = testing::write_file(scratch / "variants.toml", R"(
[base]
W_0 = 8
r = 3
R = 5
N-user = 1000
m-request-slot = 16
k-data-slot = 10
buffer_size = 10
transient-time = 0.1
simulation-time = 4
[sweep]
arrival_rate = [5, 10]
[replications]
count = 60
)");
    const auto with_usual = scratch / "usual.sqlite", with_plain = scratch / "plain.sqlite";
    const auto first = run_child({RESMAC_STUDY_EXE, "run", study.string(), "-j", "2", "--db", with_usual.string()});
    const auto second = run_child(
        under(plain_variants, {RESMAC_STUDY_EXE, "run", study.string(), "-j", "2", "--db", with_plain.string()}));
    ASSERT_EQ(first.exit_code, 0) << first.err;
    ASSERT_EQ(second.exit_code, 0) << second.err;

    const std::vector<run_record> a = in_plan_order(result_store::open_existing(with_usual).load_runs());
    const std::vector<run_record> b = in_plan_order(result_store::open_existing(with_plain).load_runs());
    ASSERT_EQ(a.size(), 120u);
    ASSERT_EQ(b.size(), a.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        const std::string run = "run " + std::to_string(i);
        ASSERT_EQ(a[i].parameters.seed, b[i].parameters.seed);
        ASSERT_EQ(a[i].parameters.arrival_rate, b[i].parameters.arrival_rate);
        for (std::size_t f = 0; f < a[i].results.figures.size(); ++f)
            EXPECT_TRUE(same_bits(a[i].results.figures[f], b[i].results.figures[f])) << run << ", figure " << f;
        expect_same_doubles(a[i].results.uncollided_distribution, b[i].results.uncollided_distribution, run);
        expect_same_doubles(a[i].results.success_by_attempt, b[i].results.success_by_attempt, run);
        expect_same_doubles(a[i].results.attempt_share, b[i].results.attempt_share, run);
    }
}

}  // namespace
}  // namespace resmac::study
