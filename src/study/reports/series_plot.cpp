/*
 * Builds a gnuplot script as text for one point's averaged series, without running it. Terminal
 * and output come first, then labels, margins and the two vertical lines, then the data block and
 * finally the plot command that uses them all. Free text passes through gnuplot_quoted, so a
 * control character in it is refused rather than breaking a command.
 */
#include "study/reports/series_plot.hpp"

#include <cmath>
#include <sstream>

#include "study/plan/number_text.hpp"

namespace resmac::study {
namespace {

// gnuplot takes NaN as an undefined value, so such an interval keeps its row but gets no point.
std::string data_number(double value) { return std::isfinite(value) ? exact_text(value) : "NaN"; }

// A vertical line at x from the bottom to the top of the graph, labelled near
// its top at `height` (a fraction of the graph), so that two close lines keep
// their labels apart.
std::string vertical_line(int tag, double x, double height, const std::string& label, const char* colour) {
    // The tag numbers both the arrow and its label, so each line needs its own: reusing a tag
    // would replace the earlier line.
    return "set arrow " + std::to_string(tag) + " from " + data_number(x) + ", graph 0 to " + data_number(x) +
           ", graph 1 nohead linewidth 2 dashtype 2 linecolor rgb '" + colour + "'\nset label " +
           std::to_string(tag) + " " + gnuplot_quoted(label) + " at " + data_number(x) +
           ", graph " + data_number(height) + " offset 0.5, 0 textcolor rgb '" + colour + "'\n";
}

}  // namespace

std::string series_gnuplot_script(const study_plan& plan, const point_warmup& point, const series_figure& figure,
                                  const plot_request& request) {
    // An absolute path lets the script write to the same place when it is run again from another
    // directory.
    const std::string output = std::filesystem::absolute(request.output).lexically_normal().string();
    const std::string unit = figure.unit.empty() ? "" : " (" + std::string(figure.unit) + ")";
    std::ostringstream script;
    script << gnuplot_terminal(request);
    script << "set output " << gnuplot_quoted(output) << "\n";
    script << "set xlabel 'time (s)'\n";
    script << "set ylabel " << gnuplot_quoted(std::string(figure.name) + unit) << "\n";
    if (request.style.title)
        script << "set title " << gnuplot_quoted(std::string(figure.name) + " of " + describe_point(plan, point.point) +
                                                 ", averaged over " + std::to_string(point.runs) + " runs")
               << "\n";
    // The axes end exactly at the data, then the offsets add 2% at the left and right, 5% above
    // and 8% below. No key is needed, as the vertical lines carry their own labels.
    script << "set grid\nset autoscale fix\nset offsets graph 0.02, graph 0.02, graph 0.05, graph 0.08\nunset key\n";
    script << vertical_line(1, point.transient_time, 0.96, "transient-time " + report_text(point.transient_time) + " s",
                            "#d62728");
    script << vertical_line(2, point.suggested, 0.90, "suggested " + report_text(point.suggested) + " s", "#2ca02c");
    // The data block must be defined before the plot command names it. With 10 s intervals the
    // first value is placed at 5 s and the second at 15 s.
    script << "$series << EOD\n";
    // Each interval's value drawn at its middle.
    for (std::size_t i = 0; i < point.averaged.size(); ++i)
        script << data_number((static_cast<double>(i) + 0.5) * point.interval_duration) << ' '
               << data_number(point.averaged[i]) << "\n";
    script << "EOD\n";
    script << "plot $series using 1:2 with lines linewidth 1.5 linecolor rgb '#1f77b4'\n";
    return script.str();
}

}  // namespace resmac::study
