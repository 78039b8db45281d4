#include "study/running/progress_meter.hpp"

#include <cmath>
#include <string>

namespace resmac::study {
namespace {

constexpr int bar_width = 30;

std::string duration_text(double seconds) {
    const long total = std::lround(seconds);
    const long h = total / 3600, m = (total / 60) % 60, s = total % 60;
    if (h > 0) return std::to_string(h) + "h" + (m < 10 ? "0" : "") + std::to_string(m) + "m";
    if (m > 0) return std::to_string(m) + "m" + (s < 10 ? "0" : "") + std::to_string(s) + "s";
    return std::to_string(s) + "s";
}

}  // namespace

progress_meter::progress_meter(std::ostream& out, std::size_t total_runs, double total_cost)
    : out_(out), total_runs_(total_runs), total_cost_(total_cost), start_(std::chrono::steady_clock::now()) {
    last_draw_ = start_;
    draw();
}

void progress_meter::advance(bool failed, double cost) {
    ++done_;
    if (failed) ++failed_;
    done_cost_ += cost;
    // A redraw per run would flood a terminal when runs are short.
    if (std::chrono::steady_clock::now() - last_draw_ >= std::chrono::milliseconds(100)) draw();
}

void progress_meter::finish() {
    draw();
    out_ << '\n' << std::flush;
}

void progress_meter::draw() {
    last_draw_ = std::chrono::steady_clock::now();
    const double elapsed = std::chrono::duration<double>(last_draw_ - start_).count();
    const double share = total_cost_ > 0 ? done_cost_ / total_cost_ : 1.0;
    const int filled = static_cast<int>(std::lround(share * bar_width));
    std::string line = "\r[" + std::string(static_cast<std::size_t>(filled), '#') +
                       std::string(static_cast<std::size_t>(bar_width - filled), '.') + "] " +
                       std::to_string(done_) + "/" + std::to_string(total_runs_) + " runs";
    if (failed_ > 0) line += ", " + std::to_string(failed_) + " failed";
    line += ", " + duration_text(elapsed) + " elapsed";
    if (done_ > 0 && done_ < total_runs_ && share > 0) line += ", about " + duration_text(elapsed * (1 - share) / share) + " left";
    out_ << line << "\x1b[K" << std::flush;  // clears what a longer previous line left behind
}

}  // namespace resmac::study
