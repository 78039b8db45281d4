#include "study/cluster/share_assignment.hpp"

#include <algorithm>
#include <charconv>
#include <functional>
#include <numeric>
#include <queue>
#include <utility>

#include "study/running/runner.hpp"

namespace resmac::study {
namespace {

bool read_count(std::string_view text, std::size_t& value) {
    if (text.empty()) return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

}  // namespace

share_slice parse_share(const std::string& text, const char* option) {
    const auto slash = text.find('/');
    share_slice share;
    if (slash == std::string::npos || !read_count(std::string_view(text).substr(0, slash), share.index) ||
        !read_count(std::string_view(text).substr(slash + 1), share.count))
        throw study_error(std::string(option) + " " + text + ": write it as I/N, share I (from 0) of N shares");
    if (share.count == 0 || share.count > max_share_count)
        throw study_error(std::string(option) + " " + text + ": N must be from 1 to " +
                          std::to_string(max_share_count));
    if (share.index >= share.count)
        throw study_error(std::string(option) + " " + text + ": I must be below N (shares count from 0)");
    return share;
}

std::vector<std::size_t> assign_shares(const study_plan& plan, std::size_t count) {
    std::vector<std::size_t> order(plan.runs.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::vector<double> cost(plan.runs.size());
    for (std::size_t i = 0; i < plan.runs.size(); ++i) cost[i] = expected_cost(plan.runs[i].parameters);
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return cost[a] > cost[b]; });

    // The least loaded share on top; among equal loads the lowest index.
    using load = std::pair<double, std::size_t>;
    std::priority_queue<load, std::vector<load>, std::greater<load>> shares;
    for (std::size_t s = 0; s < count; ++s) shares.push({0.0, s});
    std::vector<std::size_t> share_of(plan.runs.size());
    for (const std::size_t run : order) {
        auto [total, share] = shares.top();
        shares.pop();
        share_of[run] = share;
        shares.push({total + cost[run], share});
    }
    return share_of;
}

std::vector<planned_run> runs_of_share(const study_plan& plan, const share_slice& share) {
    const std::vector<std::size_t> share_of = assign_shares(plan, share.count);
    std::vector<planned_run> runs;
    for (std::size_t i = 0; i < plan.runs.size(); ++i)
        if (share_of[i] == share.index) runs.push_back(plan.runs[i]);
    return runs;
}

}  // namespace resmac::study
