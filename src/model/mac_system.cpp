#include "model/mac_system.hpp"

#include <cmath>

#include "model/timeline.hpp"
#include "toolkit/numeric.hpp"

namespace resmac {

double reattempt_frame_span_exact(int initial_window, int truncation_number, int num_request_slots, int reattempt) {
    const int exponent = reattempt <= truncation_number ? reattempt : truncation_number;
    return std::ceil((std::pow(2.0, exponent) * initial_window) / num_request_slots);
}

int reattempt_frame_span(int initial_window, int truncation_number, int num_request_slots, int reattempt) {
    return static_cast<int>(reattempt_frame_span_exact(initial_window, truncation_number, num_request_slots, reattempt));
}

mac_system::mac_system(int N, int m, int k, int W_0, int r, int R, int buffer, double rate, double transient)
    : num_users(N),
      num_request_slots(m),
      num_data_slots(k),
      initial_window(W_0),
      max_window(static_cast<int>(std::pow(2.0, r) * W_0)),
      truncation_number(r),
      max_attempt(stored_max_attempt(R)),
      buffer_size(buffer),
      request_subframe_offset(resmac::request_subframe_offset(m, k)),
      arrival_rate(rate),
      transient_time(transient),
      frames(2 * (max_window / m), m),
      attempts(N, max_attempt) {
    const auto per_user = static_cast<std::size_t>(N) + 1;
    users.resize(per_user);
    uncollided_histogram.assign(static_cast<std::size_t>(mini(N, m)) + 1, 0.0);

    reattempt_frame_histogram.resize(static_cast<std::size_t>(max_attempt));
    for (int j = 1; j < max_attempt; ++j)
        reattempt_frame_histogram[j].assign(static_cast<std::size_t>(reattempt_frame_span(W_0, r, m, j)) + 1, 0.0);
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
