#pragma once

#include "model/core/parameters.hpp"
#include "model/policies/backoff_rule.hpp"
#include "model/policies/data_slot_scheduler.hpp"
#include "model/policies/request_channel.hpp"
#include "model/policies/traffic.hpp"

namespace resmac {

// The rules of the protocol that a run may vary, as types: the backoff rule
// (where each attempt's request goes), the data-slot scheduler (which
// uncollided requests are granted), the users' traffic (when packets arrive)
// and the request channel (whether an uncollided request is lost). All are
// built from the run's parameters and live as long as the run. A run's rules
// are chosen once, before it starts (model/run/rule_dispatch.hpp), so the
// handlers are compiled for each combination with its rules inlined.
template <typename Backoff, typename Scheduler, typename Traffic = poisson_traffic,
          typename Channel = perfect_channel>
struct model_policies {
    using backoff_type = Backoff;
    using scheduler_type = Scheduler;
    using traffic_type = Traffic;
    using channel_type = Channel;

    explicit model_policies(const run_parameters& p) : backoff(p), scheduler(p), traffic(p), channel(p) {}

    const Backoff backoff;
    Scheduler scheduler;
    Traffic traffic;
    Channel channel;
};

// Today's protocol: truncated binary exponential backoff, data slots granted
// in random order, Poisson arrivals, no request lost.
using default_policies = model_policies<backoff_rule, data_slot_scheduler>;

}  // namespace resmac
