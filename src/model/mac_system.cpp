#include "model/mac_system.hpp"

#include "model/timeline.hpp"
#include "toolkit/numeric.hpp"

namespace resmac {

mac_system::mac_system(const run_parameters& p)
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
      backoff(p),
      frames(backoff.frame_window_length(), p.num_request_slots),
      attempts(p.num_users, max_attempt) {
    const auto per_user = static_cast<std::size_t>(num_users) + 1;
    users.resize(per_user);
    uncollided_histogram.assign(static_cast<std::size_t>(mini(num_users, num_request_slots)) + 1, 0.0);

    reattempt_frame_histogram.resize(static_cast<std::size_t>(max_attempt));
    for (int j = 1; j < max_attempt; ++j)
        reattempt_frame_histogram[j].assign(static_cast<std::size_t>(backoff.frame_span(j)) + 1, 0.0);
    reattempt_count.assign(static_cast<std::size_t>(max_attempt), 0.0);
    ready_users.reserve(per_user);
}

void mac_system::append_user_queue(packet* p) {
    user_state& user = users[p->user_id];
    if (user.user_queue == nullptr)
        user.user_queue = p;
    else
        user.user_queue_tail->next = p;
    user.user_queue_tail = p;
}

packet* mac_system::remove_user_queue(int u) {
    user_state& user = users[u];
    packet* head = user.user_queue;
    user.user_queue = head->next;
    if (user.user_queue == nullptr) user.user_queue_tail = nullptr;
    head->next = nullptr;
    return head;
}

}  // namespace resmac
