#pragma once

#include <climits>
#include <string>
#include <vector>

#include "model/system/frame_window.hpp"
#include "model/core/invariants.hpp"
#include "model/memory/footprint.hpp"
#include "model/system/packet_pool.hpp"
#include "model/core/parameters.hpp"
#include "model/policies/backoff_rule.hpp"
#include "model/system/ready_set.hpp"
#include "model/core/packet.hpp"
#include "model/memory/rows_by_first_use.hpp"
#include "toolkit/numeric.hpp"

// The simulated system of one run, in parts by owner: the configuration that
// every handler reads, the users' queues with their per-user counters, the
// frame window, the frame statistics of the data-slot allocation, the attempt
// statistics of contention, and the log of consistency messages. Each handler
// is given the parts it touches. Users are numbered 1..N; every count is a
// double.
namespace resmac {

// The run's parameters as the model uses them, and the values derived from
// them. Fixed once the run starts.
struct run_configuration {
    explicit run_configuration(const run_parameters& p);

    int num_users;
    int num_request_slots;
    int num_data_slots;
    int initial_window;
    int truncation_number;
    int max_attempt;  // R, at most 100; 100 means no limit
    int buffer_size;
    double request_subframe_offset;  // D: from a frame's start to its request subframe
    double arrival_rate;
    double transient_time;
    double simulation_time;  // events after it never run
};

// One user's queue and statistics, kept together because every event of a
// user touches several of them. The first cache line holds what an arrival
// touches, the second what contention and a failed request touch, the third
// what a delivery adds. Counts are doubles.
struct alignas(64) user_state {
    // First-in first-out queue; only its head packet contends.
    packet* user_queue = nullptr;
    packet* user_queue_tail = nullptr;
    int queue_length = 0;               // never above buffer_size
    double last_queue_change_time = 0;  // last accepted arrival or departure
    double arrival_count = 0, overflow_count = 0;
    double empty_queue_time = 0, busy_queue_time = 0;

    double z_sum = 0, z_count = 0;
    double request_count = 0, uncollided_count = 0;
    double max_attempt_drop_count = 0;
    double service_time_sum = 0, service_time_sq_sum = 0;
    double waiting_time_sum = 0;

    double waiting_time_sq_sum = 0;
    double success_count = 0;
    double data_slot_delay_sum = 0, y_dash_sum = 0;
    double total_delay_sum = 0, total_delay_sq_sum = 0;
};

// A user whose head packet sends at a SEND_REQUEST, with what serving it
// touches: its record, that packet, the attempt it sends and the slot it
// picks.
struct sender {
    int user;
    user_state* record;
    packet* head;
    int attempt;
    slot_choice slot;
};

// The users' records, by number 1..N. A user's record is placed when it is
// first written; one never written reads as zeros. With many users at a low
// rate most never act within a run, and their records, numbered by first
// use, cost nothing. Records lie in `order`, which the users' other rows
// share.
class user_table {
public:
    explicit user_table(first_use_order& order) : records_(order) {}
    user_state& operator[](int u) { return *records_.row(u); }
    const user_state& operator[](int u) const { return *records_.row(u); }
    // False only for a user whose record reads as zeros; one that has a
    // record may still hold zeros (only its other rows written, or numbered
    // by user, a user below one that acted).
    bool has_record(int u) const { return records_.has_row(u); }
    void prefetch(int u) const { records_.prefetch(u); }

private:
    rows_by_first_use<user_state, 1> records_;
};

// The users' buffers. Each user's record holds its queue and, in the same
// cache lines, the per-user counters that its events update.
class user_queues {
public:
    // At most `max_packets` packets can wait in the buffers at once.
    user_queues(int num_users, std::size_t max_packets, row_numbering numbering);
    user_queues(const user_queues&) = delete;
    user_queues& operator=(const user_queues&) = delete;

    // Links the packet at the tail of its user's queue; the caller keeps queue_length.
    void append_user_queue(packet* p) { append_user_queue(users[p->user_id], p); }
    // Unlinks and returns the head packet of a non-empty queue; the caller keeps queue_length.
    packet* remove_user_queue(int user) { return remove_user_queue(users[user]); }
    // The same on a record the caller holds, which a handler then need not
    // look up again.
    static void append_user_queue(user_state& user, packet* p);
    static packet* remove_user_queue(user_state& user);

    // The order of the users' rows, which numbers their record and their
    // row of attempt cells alike.
    first_use_order user_rows;
    user_table users;
    packet_pool packets;

    // Users whose head packet sends at the next SEND_REQUEST: a new head not
    // yet sent, or a re-attempt due. The SEND_REQUEST handler serves them in
    // increasing user order and clears the set.
    ready_set ready_users;
    // The users served at the current SEND_REQUEST, taken out of ready_users.
    std::vector<sender> senders;
};

inline void user_queues::append_user_queue(user_state& user, packet* p) {
    if (user.user_queue == nullptr)
        user.user_queue = p;
    else
        user.user_queue_tail->next = p;
    user.user_queue_tail = p;
}

inline packet* user_queues::remove_user_queue(user_state& user) {
    packet* head = user.user_queue;
    RESMAC_CHECK(head != nullptr);  // nothing is taken from an empty queue
    user.user_queue = head->next;
    if (user.user_queue == nullptr) user.user_queue_tail = nullptr;
    head->next = nullptr;
    return head;
}

// What the data-slot allocation counts, frame by frame.
struct frame_statistics {
    explicit frame_statistics(const run_configuration& c)
        : uncollided_histogram(static_cast<std::size_t>(mini(c.num_users, c.num_request_slots)) + 1, 0.0) {}

    double offered_data_slots = 0;
    double used_data_slots = 0;
    double uncollided_total = 0;
    double blocked_total = 0;
    std::vector<double> uncollided_histogram;  // indices 0..min(N, m)
    double frame_count = 0;

    // Scratch of the allocation, kept to avoid allocating per frame: the
    // frame's request slots that hold an uncollided request, from index 1.
    std::vector<int> uncollided_slots;
};

// What one user did at one attempt number: requests sent, packets delivered.
// The two sit together because a request's result follows it closely.
struct attempt_cells {
    double sent = 0;
    double delivered = 0;
};

// Per user and attempt number 1..R, one row of R cells per user, at the
// user's place in `order`: a user has a row once its record or its cells are
// first handed out for writing. Cells never written, and so every cell of a
// user without a row and every cell above `highest_written()`, read as zeros.
class attempt_table {
public:
    attempt_table(first_use_order& order, int max_attempt) : rows_(order, max_attempt) {}
    attempt_cells& operator()(int user, int attempt) {
        if (attempt > highest_written_) highest_written_ = attempt;
        return rows_.row(user)[attempt - 1];
    }
    const attempt_cells& operator()(int user, int attempt) const { return rows_.row(user)[attempt - 1]; }
    // The user has a place in the order, if only for its record: its cells may all read zero.
    bool has_row(int user) const { return rows_.has_row(user); }
    void prefetch(int user) const { rows_.prefetch(user); }
    // Starts fetching one cell; for a user without a row, the row of zeros.
    void prefetch(int user, int attempt) const { __builtin_prefetch(&rows_.row(user)[attempt - 1], 1); }
    // No cell of a higher attempt number was ever handed out for writing.
    int highest_written() const { return highest_written_; }

private:
    rows_by_first_use<attempt_cells> rows_;
    int highest_written_ = 0;
};

// What contention counts, by attempt number. Re-attempt j = attempt - 1 uses
// rows 1..R-1 of the histogram, whose row j holds the frame offsets 1..c_j
// that the backoff rule lets re-attempt j reach; attempt a uses cells 1..R.
// Attempts beyond R = 100 (no limit) share the last cell.
class attempt_statistics {
public:
    // The rows of attempt cells lie in `user_rows`, the order of the users' records.
    template <typename Backoff>
    attempt_statistics(const run_configuration& c, const Backoff& rule, first_use_order& user_rows)
        : reattempt_frame_histogram(static_cast<std::size_t>(c.max_attempt)),
          reattempt_count(static_cast<std::size_t>(c.max_attempt), 0.0),
          attempts(user_rows, c.max_attempt),
          max_attempt_(c.max_attempt) {
        for (int j = 1; j < c.max_attempt; ++j)
            reattempt_frame_histogram[j].assign(static_cast<std::size_t>(rule.frame_span(row_reach(c, j))) + 1, 0.0);
    }

    // The re-attempt whose reach row j must hold: j itself, but with no limit
    // on the attempts every later re-attempt shares the last row, so it
    // reaches as far as the largest window.
    static int row_reach(const run_configuration& c, int j) {
        return j == c.max_attempt - 1 && attempts_unlimited(c.max_attempt) ? INT_MAX : j;
    }

    // The table cells that count attempt a and re-attempt a - 1.
    int attempt_cell(int attempt) const { return attempt < max_attempt_ ? attempt : max_attempt_; }
    int reattempt_cell(int attempt) const { return attempt_cell(attempt) - 1; }

    std::vector<std::vector<double>> reattempt_frame_histogram;  // row j: offsets 1..c_j
    std::vector<double> reattempt_count;
    attempt_table attempts;  // requests sent and packets delivered, per user and attempt

private:
    int max_attempt_;
};

// Consistency messages of a run, in the order they were raised. A handler that
// finds the model inconsistent beyond repair sets `stopped`; the driver then
// ends the run without a report.
struct run_log {
    std::vector<std::string> messages;
    bool stopped = false;

    void note(std::string message) { messages.push_back(std::move(message)); }
    void stop(std::string message) {
        note(std::move(message));
        stopped = true;
    }
};

// How a run numbers its users' rows: by user where nearly every user acts
// within the run, so that no access looks up a row number, and by first use
// otherwise, so that a run in which few of many users act touches only their
// rows. At three packets a user expected over the run, 95 % of Poisson users
// send at least one, and numbering by user costs at most the rows of the few
// that never do. Either way every figure is the same.
inline constexpr double packets_per_user_for_rows_by_user = 3;
row_numbering row_numbering_for(const run_parameters& p);

// The whole simulated system of one run. The backoff rule sizes what depends
// on how far a request can reach: the frame window and the rows of the
// re-attempt histogram.
class mac_system {
public:
    template <typename Backoff>
    mac_system(const run_parameters& p, const Backoff& rule, row_numbering numbering)
        : config(p),
          queues(config.num_users, packet_capacity(p), numbering),
          frames(rule.frame_window_length(), config.num_request_slots),
          frame_stats(config),
          attempt_stats(config, rule, queues.user_rows) {}
    template <typename Backoff>
    mac_system(const run_parameters& p, const Backoff& rule) : mac_system(p, rule, row_numbering_for(p)) {}
    explicit mac_system(const run_parameters& p) : mac_system(p, backoff_rule(p)) {}
    mac_system(const mac_system&) = delete;
    mac_system& operator=(const mac_system&) = delete;

    const run_configuration config;
    user_queues queues;
    frame_window frames;
    frame_statistics frame_stats;
    attempt_statistics attempt_stats;
    run_log log;
};

}  // namespace resmac
