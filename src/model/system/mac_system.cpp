/*
 * Derives a run's fixed configuration, builds the users' queues and picks how their rows are
 * numbered.
 */
#include "model/system/mac_system.hpp"

#include "model/core/timeline.hpp"

namespace resmac {

run_configuration::run_configuration(const run_parameters& p)
    : num_users(p.num_users),
      num_request_slots(p.num_request_slots),
      num_data_slots(p.num_data_slots),
      initial_window(p.initial_window),
      truncation_number(p.truncation_number),
      max_attempt(stored_max_attempt(p.max_attempt)),
      buffer_size(p.buffer_size),
      request_subframe_offset(resmac::request_subframe_offset(p.num_request_slots, p.num_data_slots)),
      arrival_rate(p.arrival_rate),
      transient_time(p.transient_time),
      simulation_time(p.simulation_time) {}

// users is built on user_rows, which must therefore stay declared before it: members are
// initialized in declaration order.
user_queues::user_queues(int num_users, std::size_t max_packets, row_numbering numbering)
    : user_rows(num_users, numbering), users(user_rows), packets(max_packets), ready_users(num_users) {}

// At rate 0.5, a simulation time of 4 gives 2 expected packets and numbering by first use; a time
// of 10 gives 5 and numbering by user.
row_numbering row_numbering_for(const run_parameters& p) {
    return p.arrival_rate * p.simulation_time >= packets_per_user_for_rows_by_user ? row_numbering::by_id
                                                                                  : row_numbering::by_first_use;
}

}  // namespace resmac
