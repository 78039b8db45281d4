#pragma once

#include "model/core/parameters.hpp"
#include "model/policies/backoff_rule.hpp"
#include "model/policies/data_slot_scheduler.hpp"

namespace resmac {

// The rules of the protocol that a study may want to vary, as types chosen
// when the model is compiled: the backoff rule (where each attempt's request
// goes) and the data-slot scheduler (which uncollided requests are granted).
// Both are built from the run's parameters and live as long as the run.
template <typename Backoff, typename Scheduler>
struct model_policies {
    using backoff_type = Backoff;
    using scheduler_type = Scheduler;

    explicit model_policies(const run_parameters& p) : backoff(p), scheduler(p) {}

    const Backoff backoff;
    Scheduler scheduler;
};

// Today's protocol: truncated binary exponential backoff, data slots granted in random order.
using default_policies = model_policies<backoff_rule, data_slot_scheduler>;

}  // namespace resmac
