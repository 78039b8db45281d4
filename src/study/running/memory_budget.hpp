#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>

namespace resmac::study {

// The memory this process may count on: the least of the machine's available
// memory, the limit of its control group and its address-space limit, in
// bytes; nothing when none of them can be read.
std::optional<double> usable_memory_bytes();

// The default budget for the runs in flight: 80 % of the usable memory
// (unlimited when it cannot be known).
double default_memory_budget();

// "1.5 GiB", "512 MiB": for messages.
std::string memory_text(double bytes);

// The sum of the estimates of the runs in flight, kept within a budget: a run
// waits until its estimate fits beside the others.
class memory_budget {
public:
    explicit memory_budget(double bytes) : budget_(bytes) {}
    double bytes() const { return budget_; }
    void acquire(double bytes);
    void release(double bytes);

private:
    double budget_;
    double in_flight_ = 0;
    std::size_t runs_in_flight_ = 0;
    std::mutex mutex_;
    std::condition_variable freed_;
};

}  // namespace resmac::study
