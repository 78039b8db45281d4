#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <ostream>
#include <string>

namespace resmac::study {

// What the progress bar shows at one moment.
struct meter_state {
    std::size_t done = 0;
    std::size_t total = 0;
    std::size_t failed = 0;
    double share = 0;    // of the expected cost, 0..1
    double elapsed = 0;  // seconds
};

// The bar's text for a terminal of `columns` columns, without the codes that
// redraw it. It never takes the last column, so the terminal never wraps it;
// when it is too wide, the elapsed time, the bar, the time left and the
// failures give way in that order.
std::string meter_line(const meter_state& state, int columns);

// A one-line progress bar with the time left, redrawn in place on a terminal.
// The time left, shown once a few runs and some of the work are done, assumes the work still to do goes at the pace of the work done,
// measured in expected cost rather than in runs.
class progress_meter {
public:
    using columns_function = std::function<int()>;

    progress_meter(std::ostream& out, std::size_t total_runs, double total_cost,
                   columns_function columns = standard_error_columns);

    // The runs this process does, once it has taken them on (another process
    // may have taken some); the bar is first drawn then, below what the
    // caller has said of them.
    void set_totals(std::size_t total_runs, double total_cost);
    void advance(bool failed, double cost);
    // Draws the final state and ends the line.
    void finish();

    static int standard_error_columns();

private:
    void draw();

    std::ostream& out_;
    std::size_t total_runs_;
    double total_cost_;
    columns_function columns_;
    std::size_t done_ = 0;
    std::size_t failed_ = 0;
    double done_cost_ = 0;
    bool shown_ = false;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point last_draw_;
};

}  // namespace resmac::study
