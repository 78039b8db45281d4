#pragma once

// The rules a run may choose, one list per kind of rule. A rule's index in
// its list is its value in run_parameters (0 is the model's own) and its
// name is how studies, databases and bindings spell it. A new rule is a
// class with the members of its kind and a `name`, added at the end of its
// list; the parameter table takes its accepted names from here.

#include <array>
#include <cstddef>
#include <string_view>

#include "model/policies/backoff_rule.hpp"
#include "model/policies/data_slot_scheduler.hpp"
#include "model/policies/traffic.hpp"
#include "model/policies/window_backoff.hpp"

namespace resmac {

template <typename... Rules>
struct rule_list {
    static constexpr std::size_t size = sizeof...(Rules);
    static constexpr std::array<std::string_view, size> names{Rules::name...};
};

using backoff_rules = rule_list<binary_exponential_backoff, constant_backoff, linear_backoff, exponential_backoff>;
using scheduler_rules = rule_list<random_order_scheduler, slot_order_scheduler, oldest_first_scheduler>;
using traffic_rules = rule_list<poisson_traffic, periodic_traffic, on_off_traffic, batch_traffic>;

// The index of a rule in its list, as run_parameters holds it.
template <typename List, typename Rule>
constexpr int rule_index() {
    for (std::size_t i = 0; i < List::size; ++i)
        if (List::names[i] == Rule::name) return static_cast<int>(i);
    return -1;
}
template <typename Rule>
constexpr int backoff_index() { return rule_index<backoff_rules, Rule>(); }
template <typename Rule>
constexpr int scheduler_index() { return rule_index<scheduler_rules, Rule>(); }
template <typename Rule>
constexpr int traffic_index() { return rule_index<traffic_rules, Rule>(); }

// Calls visit.template operator()<Rule>() with the rule at `index` of the
// list and returns what it returns. An index past the end picks the last
// rule; validation refuses runs with such an index before they start.
template <typename First, typename... Rest, typename Visitor>
decltype(auto) visit_rule(rule_list<First, Rest...>, int index, Visitor&& visit) {
    if constexpr (sizeof...(Rest) == 0) {
        return visit.template operator()<First>();
    } else {
        if (index <= 0) return visit.template operator()<First>();
        return visit_rule(rule_list<Rest...>{}, index - 1, visit);
    }
}

// The chosen backoff rule's sizes in double, for validation and estimates
// that must not overflow on absurd parameters: its largest window, the frames
// of its frame window, and the frames re-attempt j can reach.
inline double max_window_exact(const run_parameters& p) {
    return visit_rule(backoff_rules{}, p.backoff, [&]<typename Rule>() { return Rule::max_window_exact(p); });
}
inline double frame_window_length_exact(const run_parameters& p) {
    return visit_rule(backoff_rules{}, p.backoff, [&]<typename Rule>() { return Rule::frame_window_length_exact(p); });
}
inline double frame_span_exact(const run_parameters& p, int reattempt) {
    return visit_rule(backoff_rules{}, p.backoff,
                      [&]<typename Rule>() { return Rule::frame_span_exact(p, reattempt); });
}

}  // namespace resmac
