#pragma once

#include <chrono>
#include <functional>
#include <ostream>
#include <string>

#include "model/run/progress_listener.hpp"

namespace resmac {

// The progress line's text for a terminal of `columns` columns, without the
// codes that redraw it: simulated time reached, events per second and the
// time left when an estimate of it means anything. It never takes the last
// column, so the terminal never wraps it; when it is too wide, the events per
// second go first, then the time left, and the rest is cut.
std::string progress_line(double simulated_time, double simulation_time, double events_per_second,
                          double seconds_left, int columns);

// One updating line on a terminal for a long run. Quiet for the first two
// seconds, so short runs show nothing; `finish` clears the line once it has
// been shown.
class terminal_progress final : public progress_listener {
public:
    using clock_function = std::function<double()>;  // seconds, monotonic
    using columns_function = std::function<int()>;

    terminal_progress(std::ostream& terminal, double simulation_time, clock_function now = steady_seconds,
                      columns_function columns = standard_error_columns);

    void progress(double simulated_time, double events_executed) override;
    void finish();

    static double steady_seconds();
    static int standard_error_columns();

private:
    std::ostream& terminal_;
    double simulation_time_;
    clock_function now_;
    columns_function columns_;
    double started_;
    bool shown_ = false;
};

}  // namespace resmac
