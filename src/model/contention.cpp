// Request contention with truncated binary exponential backoff. At every
// SEND_REQUEST each user whose head packet needs a request draws a slot among
// the next W request slots, counted across frames from the first slot of the
// current frame: draws 1..m land in the current frame, m+1..2m in the next.
#include <algorithm>
#include <cmath>

#include "model/handlers.hpp"
#include "model/timeline.hpp"

namespace resmac {
namespace {

constexpr const char* send_outside_frame_message =
    "error in occurrence of a SEND REQUEST; it does not occur within the current frame ";
constexpr const char* frame_not_found_message = "error in finding a frame ";

// The window W_0 of a first request and W_max beyond the truncation number
// are multiplied with the variate in single precision; the doubled windows in
// between in double precision. The two can differ by one for the same draw.
double backoff_in_single_precision(float x, int window) {
    const float product = x * static_cast<float>(window);
    return std::ceil(static_cast<double>(product));
}

double backoff_in_double_precision(float x, int attempt, int initial_window) {
    // ldexp(1, n) is 2^n exactly, as pow(2, n) is, without the general power.
    return std::ceil((static_cast<double>(x) * std::ldexp(1.0, attempt - 1)) * initial_window);
}

bool send_time_in_current_frame(const mac_system& system, double t) {
    const frame& h = system.frames.current();
    return !(t < h.start_time || t > h.start_time + FRAME_DURATION);
}

// Books backoff value b (1..W) for the head packet of `user` and schedules the
// CHECK_RESULT in the frame that carries it. Returns the frame offset f (1 for
// the current frame), or 0 when the run has been stopped.
int book_request(int user, double b, mac_system& system, event_list& events) {
    packet* p = system.users[user].user_queue;
    const int m = system.num_request_slots;
    const double f = std::ceil(b / m);
    p->target_frame = system.frames.current().frame_number - 1 + f;
    const int s = static_cast<int>(b - (f - 1) * m);
    p->request_slot = s;
    frame* g = system.frames.find(p->target_frame);
    if (g == nullptr) {
        system.log.stop(frame_not_found_message);
        return 0;
    }
    g->request_slot_count[s] += 1;
    g->request_slot_owner[s] = user;
    p->in_contention = 1;
    p->request_state = 1;
    events.insert({CHECK_RESULT, check_result_time(g->start_time, system.request_subframe_offset, m), user});
    return static_cast<int>(f);
}

}  // namespace

void send_first_attempt_and_schedule_check_result(int user, double t, mac_system& system, event_list& events,
                                                  random_stream& random) {
    packet* p = system.users[user].user_queue;
    p->attempt = 1;
    if (!send_time_in_current_frame(system, t)) {
        system.log.stop(send_outside_frame_message);
        return;
    }
    const double b = backoff_in_single_precision(random.uniform(), system.initial_window);
    if (book_request(user, b, system, events) == 0) return;
    if (t > system.transient_time) system.attempts(user, 1).sent += 1;
}

void send_request_and_schedule_check_result(int user, double t, mac_system& system, event_list& events,
                                            random_stream& random) {
    packet* p = system.users[user].user_queue;
    const int a = ++p->attempt;
    if (!send_time_in_current_frame(system, t)) {
        system.log.stop(send_outside_frame_message);
        return;
    }
    const float x = random.uniform();
    const double b = a - 1 <= system.truncation_number
                         ? backoff_in_double_precision(x, a, system.initial_window)
                         : backoff_in_single_precision(x, system.max_window);
    const int f = book_request(user, b, system, events);
    if (f == 0) return;
    if (t > system.transient_time) {
        const int j = system.reattempt_cell(a);
        system.reattempt_count[j] += 1;
        system.reattempt_frame_histogram[j][f] += 1;
        system.attempts(user, system.attempt_cell(a)).sent += 1;
    }
}

// Users send in increasing order: the order in which they consume the random
// stream is part of the behaviour.
void handle_send_request(const event& e, mac_system& system, event_list& events, random_stream& random) {
    const double t = e.time;
    std::vector<int>& ready = system.ready_users;
    std::sort(ready.begin(), ready.end());
    for (const int u : ready) {
        if (system.log.stopped) break;
        user_state& user = system.users[u];
        packet* p = user.user_queue;
        if (p->in_contention == 0) {
            if (p->arrived_to_empty_queue == 1) {
                p->service_start_time = p->arrival_time;
                if (t > system.transient_time) {
                    user.z_sum += t - p->arrival_time;
                    user.z_count += 1;
                }
            } else {
                p->service_start_time = t;
            }
            p->contention_start_time = t;
            send_first_attempt_and_schedule_check_result(u, t, system, events, random);
        } else if (p->request_state == 2) {
            send_request_and_schedule_check_result(u, t, system, events, random);
        }
    }
    ready.clear();
}

}  // namespace resmac
