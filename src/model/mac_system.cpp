/*
 * Fixes a run's configuration from its parameters and keeps each user's packets in a linked
 * first-in, first-out queue. Packets join at the tail and leave at the head, and the links live in
 * the packets themselves.
 */
#include "model/mac_system.hpp"

#include "model/timeline.hpp"

namespace resmac {

// The `resmac::` qualifier is needed because the member of the same name would hide the function.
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

user_queues::user_queues(int num_users, std::size_t max_packets)
    : users(num_users), packets(max_packets), ready_users(num_users) {}

// The packet must arrive with a null `next`, as nothing here sets it and the last link ends the
// queue.
void user_queues::append_user_queue(packet* p) {
    user_state& user = users[p->user_id];
    if (user.user_queue == nullptr)
        user.user_queue = p;
    else
        user.user_queue_tail->next = p;
    user.user_queue_tail = p;
}

packet* user_queues::remove_user_queue(int u) {
    user_state& user = users[u];
    packet* head = user.user_queue;
    RESMAC_CHECK(head != nullptr);  // nothing is taken from an empty queue
    user.user_queue = head->next;
    if (user.user_queue == nullptr) user.user_queue_tail = nullptr;
    // Cuts the packet loose from the queue it left.
    head->next = nullptr;
    return head;
}

}  // namespace resmac
