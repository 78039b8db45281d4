/*
 * Checks the byte encoding of a run's distribution lists in three ways: a round trip gives back
 * the same bits, a small example is compared with its written-out bytes, and malformed input is
 * refused. The helpers compare bit patterns instead of values, because zeros and NaNs are where
 * the two differ. The layout test pins the stored format, so a change that still round-trips but
 * alters the bytes fails there.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <string>

#include "study/store/distribution_codec.hpp"

namespace resmac::study {
namespace {

using limits = std::numeric_limits<double>;

// With ==, 0.0 equals -0.0 and a NaN differs from itself; the bit patterns tell the zeros apart
// and let equal NaNs match.
std::uint64_t bits(double value) { return std::bit_cast<std::uint64_t>(value); }

void expect_same_bits(const std::vector<double>& got, const std::vector<double>& expected, const char* what) {
    // Stops a length mismatch before the loop indexes past the shorter list; it leaves this
    // helper, while the calling test goes on.
    ASSERT_EQ(got.size(), expected.size()) << what;
    for (std::size_t i = 0; i < got.size(); ++i)
        EXPECT_EQ(bits(got[i]), bits(expected[i])) << what << "[" << i << "]";
}

run_results decoded(const std::string& encoded) {
    run_results back;
    // EXPECT, since ASSERT cannot be used in a function that returns a value.
    EXPECT_TRUE(decode_distributions(encoded, back));
    return back;
}

TEST(distribution_codec, gives_back_every_double_bit_for_bit_and_every_not_a_number_as_the_one_nan) {
    const std::vector<double> awkward{0.0,
                                      -0.0,
                                      limits::denorm_min(),
                                      -limits::denorm_min(),
                                      limits::min() - limits::denorm_min(),  // the largest subnormal
                                      limits::min(),
                                      limits::max(),
                                      limits::lowest(),
                                      limits::infinity(),
                                      -limits::infinity(),
                                      1.0 / 3.0,
                                      0.1 + 0.2};
    run_results results;
    results.uncollided_distribution = awkward;
    results.reattempts = {{awkward, -0.0}, {{}, limits::infinity()}, {{0.5}, 2.25}};
    results.success_by_attempt = {0.25, 0.75};
    results.attempt_share = {1.0, 0.0, 0.0};  // lengths kept as they are
    const run_results back = decoded(encoded_distributions(results));
    expect_same_bits(back.uncollided_distribution, awkward, "Q");
    ASSERT_EQ(back.reattempts.size(), 3u);
    for (std::size_t j = 0; j < 3; ++j) {
        expect_same_bits(back.reattempts[j].offset_share, results.reattempts[j].offset_share, "K");
        EXPECT_EQ(bits(back.reattempts[j].mean_offset), bits(results.reattempts[j].mean_offset)) << j;
    }
    expect_same_bits(back.success_by_attempt, results.success_by_attempt, "success");
    expect_same_bits(back.attempt_share, results.attempt_share, "attempts");

    // 0/0 on this hardware is a NaN with its sign set; a payload is possible too.
    const double signed_nan = -limits::quiet_NaN();
    // All exponent bits and the quiet bit are set, with 0x123 as the payload that the round trip
    // must drop.
    const double with_payload = std::bit_cast<double>(std::uint64_t{0x7ff8000000000123});
    run_results nans;
    nans.uncollided_distribution = {signed_nan, with_payload, limits::signaling_NaN()};
    expect_same_bits(decoded(encoded_distributions(nans)).uncollided_distribution,
                     {limits::quiet_NaN(), limits::quiet_NaN(), limits::quiet_NaN()}, "NaN");
}

TEST(distribution_codec, lays_out_counted_lists_of_little_endian_doubles) {
    run_results results;
    results.uncollided_distribution = {1.0};
    results.reattempts = {{{0.5, -2.0}, 1.5}};
    results.success_by_attempt = {};
    results.attempt_share = {0.25};
    // The length is given because the literal is full of zero bytes: 12 + 12 + 20 + 4 + 12 = 60.
    // The number of re-attempts has no field of its own; the count of means, 1 here, is the one
    // place that tells it.
    const std::string expected{
        "\x01\x00\x00\x00" "\x00\x00\x00\x00\x00\x00\xf0\x3f"                                     // Q: 1.0
        "\x01\x00\x00\x00" "\x00\x00\x00\x00\x00\x00\xf8\x3f"                                     // means: 1.5
        "\x02\x00\x00\x00" "\x00\x00\x00\x00\x00\x00\xe0\x3f" "\x00\x00\x00\x00\x00\x00\x00\xc0"  // K: 0.5, -2
        "\x00\x00\x00\x00"                                                                         // success: none
        "\x01\x00\x00\x00" "\x00\x00\x00\x00\x00\x00\xd0\x3f",                                    // attempts: 0.25
        60};
    EXPECT_EQ(encoded_distributions(results), expected);
    EXPECT_TRUE(has_distributions(results));
    EXPECT_FALSE(has_distributions(run_results{}));
}

TEST(distribution_codec, refuses_bytes_that_are_not_an_encoding_and_leaves_no_lists) {
    run_results results;
    results.uncollided_distribution = {0.5, 0.5};
    results.reattempts = {{{1.0}, 1.0}};
    results.success_by_attempt = {1.0};
    results.attempt_share = {1.0};
    const std::string good = encoded_distributions(results);
    std::vector<std::string> bad;
    // good has 68 bytes, so this tries lengths 0 to 67; a cut at 56 falls between two lists and
    // leaves a count missing instead of a number.
    for (std::size_t length = 0; length < good.size(); ++length) bad.push_back(good.substr(0, length));
    bad.push_back(good + '\0');
    std::string huge_count = good;
    // Byte 3 is the high byte of the little-endian count, so 2 becomes 0x7f000002, or 2130706434.
    huge_count[3] = '\x7f';  // Q claims some two thousand million numbers
    bad.push_back(huge_count);
    for (const std::string& bytes : bad) {
        // Starts with lists filled, so that their absence afterwards shows the refusal cleared
        // them.
        run_results back = results;
        EXPECT_FALSE(decode_distributions(bytes, back)) << bytes.size() << " bytes";
        EXPECT_FALSE(has_distributions(back)) << bytes.size() << " bytes";
    }
}

}  // namespace
}  // namespace resmac::study
