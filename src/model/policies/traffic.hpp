#pragma once

#include <cmath>
#include <cstddef>
#include <string_view>
#include <vector>

#include "model/core/parameters.hpp"
#include "random/ran2.hpp"

namespace resmac {

// A user's arrival process, arrival_rate packets per second on average in
// every case. Each user has one pending arrival event at a time: the driver
// asks for every user's first arrival at the start, in user order, and for
// the next one when an arrival has run. An arrival event brings
// packets_at(...) packets at its instant; a class whose events bring one
// packet each says so with single_packets, and draws nothing for it. For such
// a class the next arrival is drawn just before the arrival runs, which
// draws nothing: the stream is consumed in the same order either way, as long
// as next_arrival depends on nothing but its arguments and the class's own
// state.
// A different process is a different class with the same members, handed to
// the model as a policy.

// Exponential gaps: the model's own traffic, one draw per arrival.
class poisson_traffic {
public:
    static constexpr std::string_view name = "poisson";
    static constexpr bool single_packets = true;

    explicit poisson_traffic(const run_parameters& p) : rate_(p.arrival_rate) {}

    double first_arrival(int, random_stream& random) { return random.exponential(rate_); }
    double next_arrival(int, double t, random_stream& random) { return t + random.exponential(rate_); }
    int packets_at(int, random_stream&) { return 1; }

private:
    double rate_;
};

// Gaps of exactly 1 / arrival_rate. Each user's first arrival is x / rate
// for one draw x, uniform in (0, 1); after that it draws nothing. Arrival
// instants are running sums of the gap.
class periodic_traffic {
public:
    static constexpr std::string_view name = "periodic";
    static constexpr bool single_packets = true;

    explicit periodic_traffic(const run_parameters& p) : rate_(p.arrival_rate), gap_(1.0 / p.arrival_rate) {}

    double first_arrival(int, random_stream& random) { return static_cast<double>(random.uniform()) / rate_; }
    double next_arrival(int, double t, random_stream&) { return t + gap_; }
    int packets_at(int, random_stream&) { return 1; }

private:
    double rate_;
    double gap_;
};

// Exponential on and off periods with means on_time and off_time; while on,
// Poisson arrivals at arrival_rate * (on_time + off_time) / on_time, so that
// the mean rate is arrival_rate. Each user starts in its stationary state:
// on with chance on_time / (on_time + off_time) (one draw), with the rest of
// its period exponential (one draw). The next arrival draws a gap; one that
// passes the end of the on period is dropped, an off period and then an on
// period are drawn, and a fresh gap from the start of that on period.
class on_off_traffic {
public:
    static constexpr std::string_view name = "on-off";
    static constexpr bool single_packets = true;

    explicit on_off_traffic(const run_parameters& p)
        : on_rate_(p.arrival_rate * (p.on_time + p.off_time) / p.on_time),
          end_on_rate_(1.0 / p.on_time),
          end_off_rate_(1.0 / p.off_time),
          on_share_(p.on_time / (p.on_time + p.off_time)),
          phases_(static_cast<std::size_t>(p.num_users) + 1) {}

    double first_arrival(int u, random_stream& random) {
        phase& s = phases_[static_cast<std::size_t>(u)];
        s.on = static_cast<double>(random.uniform()) < on_share_;
        s.ends = random.exponential(s.on ? end_on_rate_ : end_off_rate_);
        return next_arrival(u, 0.0, random);
    }

    double next_arrival(int u, double t, random_stream& random) {
        phase& s = phases_[static_cast<std::size_t>(u)];
        for (;;) {
            if (s.on) {
                const double next = t + random.exponential(on_rate_);
                if (next <= s.ends) return next;
                t = s.ends;
                s.on = false;
                s.ends = t + random.exponential(end_off_rate_);
            } else {
                t = s.ends;
                s.on = true;
                s.ends = t + random.exponential(end_on_rate_);
            }
        }
    }

    int packets_at(int, random_stream&) { return 1; }

    // Bytes of state per user, for the memory estimate.
    static constexpr std::size_t bytes_per_user = 16;

private:
    struct phase {
        bool on = false;
        double ends = 0;  // when the current period ends
    };
    static_assert(sizeof(phase) == bytes_per_user);

    double on_rate_;
    double end_on_rate_;
    double end_off_rate_;
    double on_share_;
    std::vector<phase> phases_;  // by user 1..N
};

// Poisson batch epochs at arrival_rate / batch_mean, each bringing a
// geometric number of packets with mean batch_mean (1, 2, ...), all at the
// epoch's instant. The batch size is drawn when the epoch runs (one draw),
// before the gap to the next epoch.
class batch_traffic {
public:
    static constexpr std::string_view name = "batch";
    static constexpr bool single_packets = false;

    explicit batch_traffic(const run_parameters& p)
        : epoch_rate_(p.arrival_rate / p.batch_mean), log_continue_(std::log1p(-1.0 / p.batch_mean)) {}

    double first_arrival(int, random_stream& random) { return random.exponential(epoch_rate_); }
    double next_arrival(int, double t, random_stream& random) { return t + random.exponential(epoch_rate_); }

    // 1 + floor(log(x) / log(1 - 1/batch_mean)): P(n) = (1 - p)^(n-1) p with p = 1/batch_mean.
    // With batch_mean = 1 the divisor is -infinity and every batch is one packet.
    int packets_at(int, random_stream& random) {
        const double extra = std::floor(std::log(static_cast<double>(random.uniform())) / log_continue_);
        return extra < max_batch ? 1 + static_cast<int>(extra) : max_batch;
    }

private:
    // Far beyond any buffer; keeps the count an int for absurd means.
    static constexpr int max_batch = 1 << 30;

    double epoch_rate_;
    double log_continue_;
};

}  // namespace resmac
