#pragma once

#include <array>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "model/core/results.hpp"
#include "study/plan/study_plan.hpp"
#include "study/reports/distribution_table.hpp"
#include "study/reports/model_beside.hpp"
#include "study/reports/summary.hpp"

namespace resmac::study {

// A plot that cannot be drawn as asked; the message is one line.
class plot_error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class image_format { png, svg, pdf };

// How the figure looks; the defaults suit a screen, the options a paper.
struct plot_style {
    bool title = true;
    bool log_x = false;
    bool log_y = false;
    // Width and height: pixels for PNG and SVG, inches for PDF; the format's default when absent.
    std::optional<std::pair<double, double>> size;
    std::string font;  // "Name,points" as gnuplot takes it; "" for gnuplot's default
};

// What the y axis shows: a figure, or a distribution's values by index.
using plot_quantity = std::variant<figure, distribution>;

struct plot_request {
    std::optional<std::size_t> x = 0;                   // a swept parameter; none: the index of y's distribution
    plot_quantity y = figure::total_delay;
    // For a distribution on y: the re-attempt whose frame offsets are drawn,
    // and the index drawn when x is a swept parameter.
    std::optional<int> reattempt;
    std::optional<int> index;
    std::optional<std::size_t> by;                      // another swept parameter: one line per value
    std::vector<std::pair<std::size_t, double>> where;  // values chosen for the remaining swept parameters
    std::filesystem::path output;                       // .png, .svg or .pdf
    plot_style style;
    bool model = false;  // the analytic model as a dashed line beside each line of points (figures only)
};

struct plot_point {
    double x = 0;
    double mean = 0;
    double half_width = 0;  // 0 where there is no interval (fewer than two samples)
    std::optional<double> model;  // the model's value, when asked for and the model covers the figure
};

struct plot_line {
    std::optional<double> by_value;
    std::vector<plot_point> points;  // by increasing x; points without a mean are left out
};

// The format named by the file's extension; plot_error for any other.
image_format format_of(const std::filesystem::path& output);


// The lines to draw, one per value of `by` (or one), from the point summaries.
// Every swept parameter other than x and by must be fixed by `where`. A
// distribution is drawn against its index, or at a chosen index against a
// swept parameter; its frame offsets need the re-attempt. On a logarithmic
// axis, points that are not positive there are left out.
// With request.model, `predictions` holds the model's prediction at every point.
std::vector<plot_line> plot_lines(const study_plan& plan, const std::vector<point_summary>& summaries,
                                  const plot_request& request,
                                  const std::vector<std::optional<model_prediction>>* predictions = nullptr);

// A gnuplot string literal: single-quoted, quotes doubled. Text with control
// characters is refused, since a line break would end the command.
std::string gnuplot_quoted(const std::string& text);

// The complete gnuplot script. Only names from the parameter and figure tables,
// numbers, the escaped output path and the escaped font are written into it;
// the data are inline, so the script can be run again by hand. The subtitle
// names every parameter the figure holds fixed.
std::string gnuplot_script(const study_plan& plan, const plot_request& request, const std::vector<plot_line>& lines);

}  // namespace resmac::study
