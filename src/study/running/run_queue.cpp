/*
 * Hands out run pointers under one mutex: adding runs or closing wakes the waiting workers, and
 * each pointer goes to one caller.
 */
#include "study/running/run_queue.hpp"

namespace resmac::study {

void run_queue::add(const std::vector<const planned_run*>& runs) {
    if (runs.empty()) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        runs_.insert(runs_.end(), runs.begin(), runs.end());
    }
    changed_.notify_all();
}

void run_queue::close() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        closed_ = true;
    }
    changed_.notify_all();
}

const planned_run* run_queue::next() {
    std::unique_lock<std::mutex> lock(mutex_);
    // The condition is rechecked under the lock, so a worker that finds its run already taken
    // waits again.
    changed_.wait(lock, [this] { return next_ < runs_.size() || closed_; });
    return next_ < runs_.size() ? runs_[next_++] : nullptr;
}

}  // namespace resmac::study
