#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <vector>

#include "study/plan/study_plan.hpp"

namespace resmac::study {

// The runs the workers may start, in the order they start them. The storing
// thread adds them chunk by chunk, as it takes them on, while the workers are
// already at work on the first.
class run_queue {
public:
    void add(const std::vector<const planned_run*>& runs);
    // No more runs will come; workers waiting for one stop waiting.
    void close();
    // The next run to start, once there is one; nullptr when the queue is
    // closed and every run in it has been handed out.
    const planned_run* next();

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<const planned_run*> runs_;
    std::size_t next_ = 0;
    bool closed_ = false;
};

}  // namespace resmac::study
