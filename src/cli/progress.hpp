#pragma once

#include <chrono>
#include <functional>
#include <ostream>

#include "model/progress_listener.hpp"

namespace resmac {

// One updating line on a terminal for a long run: simulated time reached,
// events per second and the time left. Quiet for the first two seconds, so
// short runs show nothing; `finish` clears the line once it has been shown.
class terminal_progress final : public progress_listener {
public:
    using clock_function = std::function<double()>;  // seconds, monotonic

    terminal_progress(std::ostream& terminal, double simulation_time, clock_function now = steady_seconds);

    void progress(double simulated_time, double events_executed) override;
    void finish();

    static double steady_seconds();

private:
    std::ostream& terminal_;
    double simulation_time_;
    clock_function now_;
    double started_;
    bool shown_ = false;
};

}  // namespace resmac
