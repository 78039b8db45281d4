#include "study/running/progress_meter.hpp"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "console/durations.hpp"
#include "console/fitted_line.hpp"
#include "console/terminal_width.hpp"

namespace resmac::study {
namespace {

constexpr std::size_t widest_bar = 30, narrowest_bar = 10;
// The time left is shown once this many runs and this share of the work are done.
constexpr std::size_t runs_before_time_left = 5;
constexpr double share_before_time_left = 0.05;

std::string bar(double share, std::size_t width) {
    const double bounded = std::clamp(std::isfinite(share) ? share : 0.0, 0.0, 1.0);
    const auto filled = static_cast<std::size_t>(std::lround(bounded * static_cast<double>(width)));
    std::string text(width + 2, '.');
    text.front() = '[';
    text.back() = ']';
    std::fill_n(text.begin() + 1, filled, '#');
    return text;
}

}  // namespace

std::string meter_line(const meter_state& s, int columns) {
    enum rank { elapsed_rank, bar_rank, left_rank, failed_rank, runs_rank };
    std::vector<line_piece> pieces{{bar(s.share, narrowest_bar), bar_rank},
                                   {std::to_string(s.done) + "/" + std::to_string(s.total) + " runs", runs_rank, " "}};
    if (s.failed > 0) pieces.push_back({std::to_string(s.failed) + " failed", failed_rank});
    pieces.push_back({duration_text(s.elapsed) + " elapsed", elapsed_rank});
    // The first runs to finish are the cheapest, whose pace says little of the rest.
    if (s.done >= std::min(runs_before_time_left, s.total) && s.done < s.total && s.share >= share_before_time_left)
        if (auto left = time_left_text(s.elapsed * (1 - s.share) / s.share))
            pieces.push_back({"about " + *left + " left", left_rank});

    const std::size_t width = columns > 1 ? static_cast<std::size_t>(columns - 1) : 0;
    std::vector<line_piece> kept = fit_pieces(std::move(pieces), width);
    if (kept.size() > 1 && kept.front().rank == bar_rank) {
        // The bar takes what the line leaves, up to its full width.
        const std::size_t spare = width - std::min(width, joined(kept).size());
        kept.front().text = bar(s.share, std::min(widest_bar, narrowest_bar + spare));
    }
    return joined(kept);
}

progress_meter::progress_meter(std::ostream& out, std::size_t total_runs, double total_cost, columns_function columns)
    : out_(out),
      total_runs_(total_runs),
      total_cost_(total_cost),
      columns_(std::move(columns)),
      start_(std::chrono::steady_clock::now()) {
    last_draw_ = start_;
}

int progress_meter::standard_error_columns() { return terminal_columns(STDERR_FILENO); }

void progress_meter::set_totals(std::size_t total_runs, double total_cost) {
    total_runs_ = total_runs;
    total_cost_ = total_cost;
    shown_ = true;
    draw();
}

void progress_meter::advance(bool failed, double cost) {
    ++done_;
    if (failed) ++failed_;
    done_cost_ += cost;
    // A redraw per run would flood a terminal when runs are short.
    if (shown_ && std::chrono::steady_clock::now() - last_draw_ >= std::chrono::milliseconds(100)) draw();
}

void progress_meter::finish() {
    draw();
    out_ << '\n' << std::flush;
}

void progress_meter::draw() {
    last_draw_ = std::chrono::steady_clock::now();
    const meter_state state{done_, total_runs_, failed_, total_cost_ > 0 ? done_cost_ / total_cost_ : 1.0,
                            std::chrono::duration<double>(last_draw_ - start_).count()};
    // The terminal may have been resized since the last line.
    out_ << '\r' << meter_line(state, columns_()) << "\x1b[K" << std::flush;
}

}  // namespace resmac::study
