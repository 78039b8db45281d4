/*
 * Pairs the points of two studies by the parameters that vary in at least one of them. Those
 * values form a key for each point; B's keys go into a map and A's points are looked up in it in
 * order. What finds no partner is listed per side, and the constants that differ between the
 * studies are reported separately.
 */
#include "study/compare/point_matching.hpp"

#include <algorithm>
#include <map>

namespace resmac::study {

namespace {

// Compares exactly, without a tolerance. A plan with no points varies in nothing, and front() is
// then never reached.
bool varies(const study_plan& plan, std::size_t parameter) {
    for (const study_point& point : plan.points)
        if (point.values[parameter] != plan.points.front().values[parameter]) return true;
    return false;
}

std::vector<std::size_t> varying_in_either(const study_plan& a, const study_plan& b) {
    std::vector<std::size_t> varying;
    for (std::size_t p = 0; p < parameter_count; ++p)
        if (p != index_of(parameter_id::seed) && (varies(a, p) || varies(b, p))) varying.push_back(p);
    return varying;
}

std::vector<double> key_of(const study_point& point, const std::vector<std::size_t>& parameters) {
    std::vector<double> key;
    for (std::size_t p : parameters) key.push_back(point.values[p]);
    return key;
}

}  // namespace

// If A sweeps N-user over 10 and 20 while B holds it at 20, N-user is part of the key: A's second
// point matches and its first lands in only_a.
point_pairs match_points(const study_plan& a, const study_plan& b) {
    const std::vector<std::size_t> swept = varying_in_either(a, b);
    std::map<std::vector<double>, std::size_t> points_of_b;
    // emplace keeps the first of B's points with equal keys.
    for (std::size_t q = 0; q < b.points.size(); ++q) points_of_b.emplace(key_of(b.points[q], swept), q);
    point_pairs pairs;
    std::vector<bool> b_matched(b.points.size(), false);
    for (std::size_t p = 0; p < a.points.size(); ++p) {
        const auto found = points_of_b.find(key_of(a.points[p], swept));
        if (found == points_of_b.end()) {
            pairs.only_a.push_back(p);
            continue;
        }
        pairs.matched.emplace_back(p, found->second);
        b_matched[found->second] = true;
    }
    for (std::size_t q = 0; q < b.points.size(); ++q)
        if (!b_matched[q]) pairs.only_b.push_back(q);
    // A parameter outside swept is constant within each study, so the first points speak for all
    // the others.
    if (!a.points.empty() && !b.points.empty())
        for (std::size_t p = 0; p < parameter_count; ++p)
            if (p != index_of(parameter_id::seed) && std::find(swept.begin(), swept.end(), p) == swept.end() &&
                a.points.front().values[p] != b.points.front().values[p])
                pairs.differing.push_back(p);
    return pairs;
}

}  // namespace resmac::study
