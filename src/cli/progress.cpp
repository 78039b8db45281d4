/*
 * Draws a status line that overwrites itself while a run goes on. After a quiet start, progress
 * turns the elapsed clock time into an event rate and a time left, progress_line fits these to the
 * terminal, and the result replaces the line before. Call finish before writing anything else to
 * that terminal, or the new text lands on the status line.
 */
#include "cli/progress.hpp"

#include <unistd.h>

#include <cstdio>
#include <vector>

#include "console/durations.hpp"
#include "console/fitted_line.hpp"
#include "console/terminal_width.hpp"

namespace resmac {

namespace {
constexpr double quiet_seconds = 2.0;

std::string formatted(const char* format, double a, double b = 0) {
    char text[64];
    std::snprintf(text, sizeof text, format, a, b);
    return text;
}

}  // namespace

std::string progress_line(double simulated_time, double simulation_time, double events_per_second,
                          double seconds_left, int columns) {
    enum rank { rate_rank, left_rank, time_rank };
    std::vector<line_piece> pieces{{formatted("simulated %.4g of %.4g s", simulated_time, simulation_time), time_rank},
                                   {formatted("%.3g events/s", events_per_second), rate_rank}};
    if (auto left = time_left_text(seconds_left)) pieces.push_back({"about " + *left + " left", left_rank});
    // With 80 columns the width is 79; with one column or fewer it is 0 and the line comes out
    // empty.
    return fit_to_width(std::move(pieces), columns > 1 ? static_cast<std::size_t>(columns - 1) : 0);
}

// started_ is read through the member now_, so now_ must stay declared before it.
terminal_progress::terminal_progress(std::ostream& terminal, double simulation_time, clock_function now,
                                     columns_function columns)
    : terminal_(terminal),
      simulation_time_(simulation_time),
      now_(std::move(now)),
      columns_(std::move(columns)),
      started_(now_()) {}

double terminal_progress::steady_seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

int terminal_progress::standard_error_columns() { return terminal_columns(STDERR_FILENO); }

// With 10 s elapsed and 25 of 100 simulated seconds reached, the time left is 10 * 75 / 25 = 30 s.
// At simulated time 0 it is -1, which time_left_text drops.
void terminal_progress::progress(double simulated_time, double events_executed) {
    const double elapsed = now_() - started_;
    if (elapsed < quiet_seconds) return;
    // Simulated time advances at a steady pace once the warm-up is over.
    const double left = simulated_time > 0 ? elapsed * (simulation_time_ - simulated_time) / simulated_time : -1;
    terminal_ << "\r\033[K" << progress_line(simulated_time, simulation_time_, events_executed / elapsed, left, columns_())
              << std::flush;
    shown_ = true;
}

void terminal_progress::finish() {
    if (shown_) terminal_ << "\r\033[K" << std::flush;
    shown_ = false;
}

}  // namespace resmac
