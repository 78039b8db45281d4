#pragma once

// What the driver hands each event before running it, so that a run may
// record its time series without a line in any handler. The choice is a type
// of the driver's loop: a run that records nothing runs the loop of
// no_series, whose calls compile to nothing.
#include "model/core/event.hpp"
#include "model/core/parameters.hpp"
#include "model/core/results.hpp"
#include "model/core/timeline.hpp"
#include "model/system/mac_system.hpp"

namespace resmac {

struct no_series {
    explicit no_series(const run_parameters&) {}
    void before(const event&, const mac_system&) {}
    void hand_over(run_results&) {}
};

// Reads the system just before each event changes it: an arrival that finds
// room joins a buffer, a departure takes its buffer's head packet (delivered
// when it has a departure time; a dropped one has none), a CHECK_RESULT
// settles a request whose slot count tells whether it collided, and every
// `series_frames`-th FRAME_END closes an interval. It only reads: the run's
// figures, draws and memory are those of a run without it.
class series_recorder {
public:
    explicit series_recorder(const run_parameters& p) : frames_per_interval_(p.series_frames) {}

    void before(const event& e, const mac_system& system) {
        switch (e.type) {
            case event_type::PACKET_ARRIVAL: count_arrival(system, e.user_id); break;
            case event_type::PACKET_DEPARTURE: count_departure(system, e.user_id); break;
            case event_type::CHECK_RESULT: count_request(system, e.user_id); break;
            case event_type::FRAME_END: count_frame_end(); break;
            default: break;
        }
    }

    void hand_over(run_results& results) {
        results.series.frames_per_interval = frames_per_interval_;
        results.series.interval_duration = frames_per_interval_ * FRAME_DURATION;
        results.series.intervals = std::move(closed_);
    }

private:
    static const packet& head_packet(const mac_system& system, int u) {
        const user_table& users = system.queues.users;
        return *users[u].user_queue;
    }
    void count_arrival(const mac_system& system, int u) {
        const user_table& users = system.queues.users;
        if (users[u].queue_length < system.config.buffer_size) queued_now_ += 1;
    }
    void count_departure(const mac_system& system, int u) {
        const packet& p = head_packet(system, u);
        queued_now_ -= 1;
        if (p.departure_time > 0) {
            open_.departed += 1;
            open_.total_delay_sum += p.departure_time - p.arrival_time;
        }
    }
    void count_request(const mac_system& system, int u) {
        const packet& p = head_packet(system, u);
        open_.requests += 1;
        if (system.frames.current().request_slot_count[p.request_slot] != 1) open_.collided += 1;
    }
    void count_frame_end() {
        queued_sum_ += queued_now_;
        if (++frames_ < frames_per_interval_) return;
        open_.queued = queued_sum_ / frames_per_interval_;
        closed_.push_back(open_);
        open_ = {};
        frames_ = 0;
        queued_sum_ = 0;
    }

    int frames_per_interval_;
    int frames_ = 0;           // frame ends in the open interval
    double queued_now_ = 0;    // packets in all buffers
    double queued_sum_ = 0;    // over the open interval's frame ends
    series_interval open_;
    std::vector<series_interval> closed_;
};

}  // namespace resmac
