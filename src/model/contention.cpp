// Request contention with truncated binary exponential backoff. At every
// SEND_REQUEST each user whose head packet needs a request draws a slot among
// the next W request slots, counted across frames from the first slot of the
// current frame: draws 1..m land in the current frame, m+1..2m in the next.
#include <algorithm>

#include "model/handlers.hpp"
#include "model/timeline.hpp"

namespace resmac {
namespace {

constexpr const char* send_outside_frame_message =
    "error in occurrence of a SEND REQUEST; it does not occur within the current frame ";
constexpr const char* frame_not_found_message = "error in finding a frame ";

bool send_time_in_current_frame(const mac_system& system, double t) {
    const frame& h = system.frames.current();
    return !(t < h.start_time || t > h.start_time + FRAME_DURATION);
}

// Books the chosen slot for the head packet of `user` and schedules the
// CHECK_RESULT in the frame that carries it. Returns false when the run has
// been stopped.
bool book_request(int user, slot_choice choice, mac_system& system, event_list& events) {
    packet* p = system.users[user].user_queue;
    p->target_frame = system.frames.current().frame_number - 1 + choice.frame_offset;
    const int s = choice.request_slot;
    p->request_slot = s;
    frame* g = system.frames.find(p->target_frame);
    if (g == nullptr) {
        system.log.stop(frame_not_found_message);
        return false;
    }
    g->request_slot_count[s] += 1;
    g->request_slot_owner[s] = user;
    p->in_contention = 1;
    p->request_state = 1;
    events.insert(
        {CHECK_RESULT, check_result_time(g->start_time, system.request_subframe_offset, system.num_request_slots), user});
    return true;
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
    if (!book_request(user, system.backoff.choose_slot(random.uniform(), 1), system, events)) return;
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
    const slot_choice choice = system.backoff.choose_slot(random.uniform(), a);
    if (!book_request(user, choice, system, events)) return;
    if (t > system.transient_time) {
        const int j = system.reattempt_cell(a);
        system.reattempt_count[j] += 1;
        system.reattempt_frame_histogram[j][choice.frame_offset] += 1;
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
