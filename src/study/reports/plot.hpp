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

// Where the key goes: inside the graph at a corner, outside on the right, or nowhere.
enum class key_place { top_left, top_right, bottom_left, bottom_right, outside, none };

// A range of an axis; a missing end is found from the data.
struct axis_range {
    std::optional<double> low;
    std::optional<double> high;
};

// How the figure looks: a compact figure with one style for PNG, SVG and PDF.
struct plot_style {
    bool title = true;
    bool log_x = false;
    bool log_y = false;
    // Width and height: pixels for PNG and SVG, inches for PDF; the format's default when absent.
    std::optional<std::pair<double, double>> size;
    std::string font;  // "Name,points" as gnuplot takes it; "" for the format's own
    key_place key = key_place::bottom_right;
    axis_range x_range;
    axis_range y_range;
    std::optional<std::string> x_label;  // instead of the table's label
    std::optional<std::string> y_label;
};

// "top-left", "top-right", "bottom-left", "bottom-right", "outside" or "off"; plot_error otherwise.
key_place parse_key_place(const std::string& text);
// "LOW:HIGH" with either end left empty; plot_error otherwise.
axis_range parse_axis_range(const std::string& text, const char* option);

// What the x axis shows besides a swept parameter: the mean of a figure at
// each point (the curve traced along the one swept parameter left free), or
// the offered load N * arrival_rate.
enum class derived_x { offered_load };
using plot_abscissa = std::variant<std::monostate, figure, derived_x>;
// The name --x takes for it: the figure's, or "offered_load".
std::string x_quantity_name(const plot_abscissa& x);

// What the y axis shows: a figure, or a distribution's values by index.
using plot_quantity = std::variant<figure, distribution>;

struct plot_request {
    std::optional<std::size_t> x = 0;                   // a swept parameter; none: the index of y's distribution
    // A figure or the offered load on x instead: `x` is then the swept
    // parameter the curve follows, found by plot_lines when left empty.
    plot_abscissa x_quantity;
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
    double half_width = 0;    // 0 where there is no interval (fewer than two samples)
    double x_half_width = 0;  // for a figure on x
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

// The "set terminal" line for the request's format, size and font.
std::string gnuplot_terminal(const plot_request& request);

// The complete gnuplot script. Only names from the parameter and figure tables,
// numbers, and the escaped output path, font and labels are written into it;
// the data are inline, so the script can be run again by hand. The title is
// one line; the caption says the rest.
std::string gnuplot_script(const study_plan& plan, const plot_request& request, const std::vector<plot_line>& lines);

// The figure's caption, for a paper: what is drawn against what, what the
// error bars are, and every parameter the figure holds fixed.
std::string plot_caption(const study_plan& plan, const plot_request& request);
// FILE.caption.txt beside FILE.png.
std::filesystem::path caption_path(const std::filesystem::path& output);

}  // namespace resmac::study
