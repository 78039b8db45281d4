/*
 * Packs a run's series into one byte string and unpacks it again. Both directions walk the
 * intervals in the same field order, so a change to one needs the same change in the other.
 */
#include "study/store/series_codec.hpp"

#include "model/core/durations.hpp"
#include "study/store/byte_lists.hpp"

namespace resmac::study {
namespace {

constexpr std::size_t numbers_per_interval = 5;

}  // namespace

std::string encoded_series(const run_series& series) {
    std::vector<double> numbers;
    numbers.reserve(numbers_per_interval * series.intervals.size());
    for (const series_interval& s : series.intervals)
        numbers.insert(numbers.end(), {s.departed, s.total_delay_sum, s.requests, s.collided, s.queued});
    // Two intervals make 10 numbers and so 88 bytes. The full size is set here because the writes
    // below go through a bare pointer.
    std::string out(4 + 4 + 8 * numbers.size(), '\0');
    char* at = out.data();
    put_bytes<4>(at, static_cast<std::uint64_t>(series.frames_per_interval));
    put_list(at, numbers);
    return out;
}

bool decode_series(std::string_view encoded, run_series& series) {
    series = {};
    list_reader in(encoded);
    const std::optional<std::uint64_t> frames = in.take(4);
    std::optional<std::vector<double>> numbers = in.list();
    // The range check comes before the cast to int. Seven numbers are refused (7 % 5 = 2), while
    // an empty list passes as a series without intervals.
    if (!frames || *frames == 0 || *frames > INT32_MAX || !numbers || !in.at_end() ||
        numbers->size() % numbers_per_interval != 0)
        return false;
    series.frames_per_interval = static_cast<int>(*frames);
    // Not stored, so it is derived again from the frame count.
    series.interval_duration = series.frames_per_interval * FRAME_DURATION;
    for (std::size_t i = 0; i < numbers->size(); i += numbers_per_interval) {
        const double* n = numbers->data() + i;
        series.intervals.push_back({n[0], n[1], n[2], n[3], n[4]});
    }
    return true;
}

}  // namespace resmac::study
