#include "cli/progress.hpp"

#include <cstdio>

namespace resmac {

namespace {
constexpr double quiet_seconds = 2.0;
}

terminal_progress::terminal_progress(std::ostream& terminal, double simulation_time, clock_function now)
    : terminal_(terminal), simulation_time_(simulation_time), now_(std::move(now)), started_(now_()) {}

double terminal_progress::steady_seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void terminal_progress::progress(double simulated_time, double events_executed) {
    const double elapsed = now_() - started_;
    if (elapsed < quiet_seconds) return;
    // Simulated time advances at a steady pace once the warm-up is over.
    const double left = simulated_time > 0 ? elapsed * (simulation_time_ - simulated_time) / simulated_time : 0;
    char line[160];
    std::snprintf(line, sizeof line, "\r\033[Ksimulated %.4g of %.4g s, %.3g events/s, about %.0f s left",
                  simulated_time, simulation_time_, events_executed / elapsed, left < 0 ? 0.0 : left);
    terminal_ << line << std::flush;
    shown_ = true;
}

void terminal_progress::finish() {
    if (shown_) terminal_ << "\r\033[K" << std::flush;
    shown_ = false;
}

}  // namespace resmac
