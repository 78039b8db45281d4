/*
 * Turns a run's distributions into one string of bytes and back. Encoding adds up the numbers,
 * allocates the string once and writes the lists through a moving pointer; decoding walks the same
 * order with a list_reader. The lists carry a count but no name, so both directions must keep to
 * one order.
 */
#include "study/store/distribution_codec.hpp"

#include "study/store/byte_lists.hpp"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

namespace resmac::study {
namespace {

// The means tell how many share lists follow: with 3 means the value holds 4 + 3 lists. On false,
// `results` may be partly filled, and the caller clears it.
bool read_lists(list_reader& in, run_results& results) {
    std::optional<std::vector<double>> uncollided = in.list();
    std::optional<std::vector<double>> means = in.list();
    if (!uncollided || !means) return false;
    results.uncollided_distribution = std::move(*uncollided);
    for (double mean : *means) {
        std::optional<std::vector<double>> shares = in.list();
        if (!shares) return false;
        results.reattempts.push_back({std::move(*shares), mean});
    }
    std::optional<std::vector<double>> success = in.list();
    std::optional<std::vector<double>> attempts = in.list();
    if (!success || !attempts || !in.at_end()) return false;
    results.success_by_attempt = std::move(*success);
    results.attempt_share = std::move(*attempts);
    return true;
}

}  // namespace

bool has_distributions(const run_results& results) {
    return !results.uncollided_distribution.empty() || !results.reattempts.empty() ||
           !results.success_by_attempt.empty() || !results.attempt_share.empty();
}

void clear_distributions(run_results& results) {
    results.uncollided_distribution.clear();
    results.reattempts.clear();
    results.success_by_attempt.clear();
    results.attempt_share.clear();
}

std::string encoded_distributions(const run_results& results) {
    std::vector<double> means;
    std::size_t numbers = results.uncollided_distribution.size() + results.success_by_attempt.size() +
                          results.attempt_share.size() + results.reattempts.size();
    for (const reattempt_group& group : results.reattempts) {
        means.push_back(group.mean_offset);
        numbers += group.offset_share.size();
    }
    // put_list does not check for the end, so the size must be exact: 8 bytes a number, 4 a list.
    // With 2 uncollided shares, one re-attempt of 3 shares and 1 number in each attempt list, that
    // is 8 numbers in 5 lists, 84 bytes.
    std::string out(8 * numbers + 4 * (4 + results.reattempts.size()), '\0');
    char* at = out.data();
    put_list(at, results.uncollided_distribution);
    put_list(at, means);
    for (const reattempt_group& group : results.reattempts) put_list(at, group.offset_share);
    put_list(at, results.success_by_attempt);
    put_list(at, results.attempt_share);
    return out;
}

bool decode_distributions(std::string_view encoded, run_results& results) {
    clear_distributions(results);
    list_reader in(encoded);
    if (read_lists(in, results)) return true;
    clear_distributions(results);
    return false;
}

}  // namespace resmac::study
