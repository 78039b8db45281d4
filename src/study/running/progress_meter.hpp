#pragma once

#include <chrono>
#include <cstddef>
#include <ostream>

namespace resmac::study {

// A one-line progress bar with the time left, redrawn in place on a terminal.
// The time left assumes the work still to do goes at the pace of the work done,
// measured in expected cost rather than in runs.
class progress_meter {
public:
    progress_meter(std::ostream& out, std::size_t total_runs, double total_cost);

    void advance(bool failed, double cost);
    // Draws the final state and ends the line.
    void finish();

private:
    void draw();

    std::ostream& out_;
    std::size_t total_runs_;
    double total_cost_;
    std::size_t done_ = 0;
    std::size_t failed_ = 0;
    double done_cost_ = 0;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point last_draw_;
};

}  // namespace resmac::study
