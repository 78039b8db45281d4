/*
 * Turns a plot request over a study's points into a gnuplot script and a caption. plot_lines
 * checks the request, then filters, groups and sorts the point summaries into lines;
 * gnuplot_script writes those lines as inline data blocks followed by a single plot command. Both
 * of them and plot_caption first pass the request through with_traced_parameter, so they agree on
 * which swept parameter the curve follows. Only plot_lines runs check_request, so the other two
 * need a request that it has accepted, and gnuplot_script needs the lines made from that same
 * request. Requests that cannot be drawn end in a plot_error worded in terms of the command-line
 * options.
 */
#include "study/reports/plot.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <map>
#include <sstream>

#include "text/figure_labels.hpp"
#include "study/plan/number_text.hpp"
#include "study/plan/parameter_text.hpp"

namespace resmac::study {
namespace {

std::string name_of(std::size_t parameter) { return std::string(parameter_table()[parameter].name); }

bool is_swept(const study_plan& plan, std::size_t parameter) {
    return std::any_of(plan.definition.axes.begin(), plan.definition.axes.end(),
                       [&](const sweep_axis& axis) { return axis.parameter == parameter; });
}

// The reference points into the plan, so it is good only as long as the plan lives.
const sweep_axis& axis_of(const study_plan& plan, std::size_t parameter) {
    for (const sweep_axis& axis : plan.definition.axes)
        if (axis.parameter == parameter) return axis;
    throw plot_error(plan.definition.source + ": " + name_of(parameter) + " is not swept");
}

std::string swept_names(const study_plan& plan) {
    std::string names;
    for (const sweep_axis& axis : plan.definition.axes) names += (names.empty() ? "" : ", ") + name_of(axis.parameter);
    return names.empty() ? "nothing" : names;
}

void require_swept(const study_plan& plan, std::size_t parameter, const char* option) {
    if (!is_swept(plan, parameter))
        throw plot_error(std::string(option) + " " + name_of(parameter) + ": the study does not sweep it (it sweeps " +
                         swept_names(plan) + ")");
}

// False for every parameter when no x is set, so callers need not test the optional first.
bool is_x(const plot_request& request, std::size_t parameter) { return request.x && *request.x == parameter; }

std::string quantity_name(const plot_quantity& y) {
    if (const figure* f = std::get_if<figure>(&y)) return std::string(figure_row(*f).name);
    return std::string(distribution_row(std::get<distribution>(y)).name);
}

// A distribution needs its re-attempt for the frame offsets, and its index
// when it is drawn against a swept parameter.
void check_distribution(const plot_request& request) {
    const distribution* d = std::get_if<distribution>(&request.y);
    if (d == nullptr) return;
    const distribution_info& info = distribution_row(*d);
    // An empty index name marks a distribution with a single value per run. Without a swept x the
    // index would be the x axis, and here there is none.
    if (!request.x && info.index.empty())
        throw plot_error("--y " + std::string(info.name) + " is one value per run; draw it against a swept parameter");
    if (info.per_reattempt && !request.reattempt)
        throw plot_error("--y " + std::string(info.name) +
                         ": pass --where reattempt=J, the re-attempt whose frame offsets to draw");
    // Against a swept parameter a distribution gives one value per index, all at the same x; the
    // index picks the one to draw.
    if (request.x && !info.index.empty() && !request.index)
        throw plot_error("--y " + std::string(info.name) + " against a parameter: pass --where " +
                         std::string(info.index) + "=VALUE, the index to draw (or --x " + std::string(info.index) + ")");
}

// Checks that x, by and where together pick out one line per value of by.
void check_request(const study_plan& plan, const plot_request& request) {
    if (request.x) require_swept(plan, *request.x, "--x");
    if (request.x && parameter_table()[*request.x].kind == parameter_kind::choice)
        throw plot_error("--x " + name_of(*request.x) + ": the " + name_of(*request.x) +
                         " is a rule, not a number to draw along; pass --by " + name_of(*request.x) +
                         " to draw a line for each");
    check_distribution(request);
    if (request.by) {
        require_swept(plan, *request.by, "--by");
        if (is_x(request, *request.by)) throw plot_error("--by must name another parameter than --x");
    }
    for (const auto& [parameter, value] : request.where) {
        require_swept(plan, parameter, "--where");
        if (is_x(request, parameter) || (request.by && parameter == *request.by))
            throw plot_error("--where " + name_of(parameter) + ": it is already --x or --by");
        const auto& values = axis_of(plan, parameter).values;
        // The comparison is exact, as it is in matches_where, so a value accepted here is one that
        // the points can match.
        if (std::find(values.begin(), values.end(), value) == values.end())
            throw plot_error("--where " + name_of(parameter) + "=" + value_text(parameter, value) +
                             ": the study does not sweep that value");
    }
    // A parameter swept in lock step with a chosen one is fixed by it.
    auto chosen_factor = [&](std::size_t factor) {
        return std::any_of(plan.definition.axes.begin(), plan.definition.axes.end(), [&](const sweep_axis& a) {
            return a.factor == factor &&
                   (is_x(request, a.parameter) || (request.by && a.parameter == *request.by) ||
                    std::any_of(request.where.begin(), request.where.end(),
                                [&](const auto& w) { return w.first == a.parameter; }));
        });
    };
    // A free factor with several values would put several points at the same x of one line. An
    // axis with a single value cannot do that, so it needs no choice.
    for (const sweep_axis& axis : plan.definition.axes) {
        if (!chosen_factor(axis.factor) && axis.values.size() > 1)
            throw plot_error("the study also sweeps " + name_of(axis.parameter) + "; pass --by " +
                             name_of(axis.parameter) + " or --where " + name_of(axis.parameter) + "=VALUE");
    }
}

// An empty --where matches every point.
bool matches_where(const parameter_values& values, const plot_request& request) {
    return std::all_of(request.where.begin(), request.where.end(),
                       [&](const auto& w) { return values[w.first] == w.second; });
}

// Appends the unit unless the label already shows it in parentheses: "delay" with "ms" becomes
// "delay (ms)", while "delay (ms)" stays as it is.
std::string axis_label(std::string_view label, std::string_view unit) {
    std::string in_parentheses = "(";
    in_parentheses += unit;
    in_parentheses += ')';
    std::string text(label);
    if (!unit.empty() && text.find(in_parentheses) == std::string::npos) {
        text += ' ';
        text += in_parentheses;
    }
    return text;
}

std::string figure_label(const figure_info& info) { return axis_label(figure_caption(info.id), info.unit); }

// The (x, interval) pairs one point gives: its figure at its value of x, or
// the distribution's values by index, or at the chosen index.
std::vector<std::pair<double, interval>> samples_of(const study_plan& plan, const point_summary& s,
                                                    const plot_request& request) {
    const parameter_values& values = plan.points[s.point].values;
    // A figure gives one sample per point. This reads request.x without a test, so x must be set
    // by now; with_traced_parameter sets it when a figure or the offered load is on the x axis.
    if (const figure* f = std::get_if<figure>(&request.y)) return {{values[*request.x], s.figures[index_of(*f)]}};
    const distribution d = std::get<distribution>(request.y);
    const distribution_info& info = distribution_row(d);
    const auto& lists = s.distributions[index_of(d)];
    // Re-attempts count from 1 and the lists from 0, so reattempt=3 reads lists[2]. A missing
    // re-attempt gives -1 and, through the next test, no samples. Other distributions use list 0.
    const int list = info.per_reattempt ? request.reattempt.value_or(0) - 1 : 0;
    if (list < 0 || list >= static_cast<int>(lists.size())) return {};
    std::vector<std::pair<double, interval>> samples;
    const std::vector<interval>& intervals = lists[static_cast<std::size_t>(list)];
    for (std::size_t k = 0; k < intervals.size(); ++k) {
        // Position 0 holds the value at first_index: with a first index of 1, intervals[2] belongs
        // to index 3.
        const int index = info.first_index + static_cast<int>(k);
        // Without x each index becomes an abscissa. With x the chosen index alone is kept;
        // check_distribution lets the index be absent only for a distribution that has none.
        if (!request.x)
            samples.emplace_back(index, intervals[k]);
        else if (!request.index || *request.index == index)
            samples.emplace_back(values[*request.x], intervals[k]);
    }
    return samples;
}

// Infinities become NaN as well, which gnuplot treats as an undefined value instead of a
// coordinate.
std::string data_number(double value) { return std::isfinite(value) ? exact_text(value) : "NaN"; }

// The x of a point, with its half-width, when x is not the swept parameter itself.
std::pair<double, double> abscissa_of(const plot_request& request, const parameter_values& values,
                                      const point_summary& s) {
    // A figure on x is itself a simulated mean, so it brings an interval of its own, drawn as a
    // horizontal bar. A NaN half-width becomes a bar of length 0.
    if (const figure* f = std::get_if<figure>(&request.x_quantity)) {
        const interval& i = s.figures[index_of(*f)];
        return {i.mean, std::isnan(i.half_width) ? 0.0 : i.half_width};
    }
    // The offered load is computed exactly from the point's parameters, so it has no interval: 50
    // users at a rate of 0.2 give x = 10.
    if (std::holds_alternative<derived_x>(request.x_quantity))
        return {values[index_of(parameter_id::num_users)] * values[index_of(parameter_id::arrival_rate)], 0.0};
    return {values[*request.x], 0.0};
}

// With a figure or the offered load on x, the curve follows the one swept
// parameter that --by and --where leave free.
plot_request with_traced_parameter(const study_plan& plan, plot_request request) {
    // A request with a plain swept x, or one already completed, comes back unchanged, so applying
    // this function again is harmless.
    if (std::holds_alternative<std::monostate>(request.x_quantity) || request.x) return request;
    if (!std::holds_alternative<figure>(request.y))
        throw plot_error("--x " + x_quantity_name(request.x_quantity) + " goes with a figure on --y");
    std::vector<std::size_t> free;
    for (const sweep_axis& axis : plan.definition.axes) {
        // --by splits the points into lines and --where fixes a value, so neither can be the
        // parameter that a single line runs along.
        const bool pinned = (request.by && axis.parameter == *request.by) ||
                            std::any_of(request.where.begin(), request.where.end(),
                                        [&](const auto& w) { return w.first == axis.parameter; });
        // Axes with the same factor move together and count once. If two such axes are all that is
        // left free, only the first is collected and the curve follows it.
        const bool partner = std::any_of(free.begin(), free.end(), [&](std::size_t p) {
            return axis_of(plan, p).factor == axis.factor;
        });
        if (!pinned && !partner && axis.values.size() > 1) free.push_back(axis.parameter);
    }
    // With no free parameter a line would have nothing to run along; with two or more the order of
    // its points would be ambiguous.
    if (free.size() != 1)
        throw plot_error("--x " + x_quantity_name(request.x_quantity) +
                         ": the curve follows the one swept parameter that --by and --where leave free; " +
                         (free.empty() ? std::string("none is left") : "pin all but one with --where"));
    // From here on the traced parameter counts as x for the checks and the sorting, while the
    // drawn position still comes from x_quantity.
    request.x = free.front();
    return request;
}

}  // namespace

// Everything but a figure is named offered_load, so callers rule out the empty alternative before
// asking.
std::string x_quantity_name(const plot_abscissa& x) {
    if (const figure* f = std::get_if<figure>(&x)) return std::string(figure_row(*f).name);
    return "offered_load";
}

key_place parse_key_place(const std::string& text) {
    static const std::pair<const char*, key_place> places[] = {
        {"top-left", key_place::top_left},       {"top-right", key_place::top_right},
        {"bottom-left", key_place::bottom_left}, {"bottom-right", key_place::bottom_right},
        {"outside", key_place::outside},         {"off", key_place::none},
    };
    // The match is exact, case included.
    for (const auto& [name, place] : places)
        if (text == name) return place;
    throw plot_error("--key " + text + ": the places are top-left, top-right, bottom-left, bottom-right, outside and off");
}

// "0:10" sets both ends, ":10" only the high one, and "*:" neither; an end left open is chosen
// from the data later.
axis_range parse_axis_range(const std::string& text, const char* option) {
    const std::size_t colon = text.find(':');
    const auto end = [&](const std::string& part) -> std::optional<double> {
        if (part.empty() || part == "*") return std::nullopt;
        // std::stod stops at the first character it cannot use and reports the count in `used`.
        // For "5x" that is 1 of 2 characters, so the text is refused instead of being read as 5.
        std::size_t used = 0;
        double value = 0;
        try {
            value = std::stod(part, &used);
        } catch (const std::exception&) {
            // Text that is no number and a number out of range both throw; setting `used` to 0
            // sends them to the same message as other malformed ends.
            used = 0;
        }
        // std::stod also accepts "inf" and "nan", hence the test for a finite value.
        if (used == 0 || used != part.size() || !std::isfinite(value))
            throw plot_error(std::string(option) + " " + text + ": write it as LOW:HIGH, either end left empty");
        return value;
    };
    if (colon == std::string::npos)
        throw plot_error(std::string(option) + " " + text + ": write it as LOW:HIGH, either end left empty");
    // The split is at the first colon. In "1:2:3" the high part is "2:3", which is not a number as
    // a whole and is refused.
    axis_range range{end(text.substr(0, colon)), end(text.substr(colon + 1))};
    // Equal ends are refused too, since they would leave a range of no width.
    if (range.low && range.high && !(*range.low < *range.high))
        throw plot_error(std::string(option) + " " + text + ": the low end must be below the high end");
    return range;
}

image_format format_of(const std::filesystem::path& output) {
    std::string extension = output.extension().string();
    // Lower-casing makes "Plot.PNG" a PNG. The parameter is an unsigned char because std::tolower
    // is undefined for negative values other than EOF.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (extension == ".png") return image_format::png;
    if (extension == ".svg") return image_format::svg;
    if (extension == ".pdf") return image_format::pdf;
    throw plot_error("-o " + output.string() + ": the plot file must end in .png, .svg or .pdf");
}

std::vector<plot_line> plot_lines(const study_plan& plan, const std::vector<point_summary>& summaries,
                                  const plot_request& asked,
                                  const std::vector<std::optional<model_prediction>>* predictions) {
    // The request has to be completed before it is checked: check_request would otherwise report
    // the traced parameter as one still to be pinned.
    const plot_request request = with_traced_parameter(plan, asked);
    check_request(plan, request);
    const figure* model_figure = request.model ? std::get_if<figure>(&request.y) : nullptr;
    if (request.model && model_figure == nullptr)
        throw plot_error("--model draws the model beside a figure, not beside a distribution");
    const bool derived = !std::holds_alternative<std::monostate>(request.x_quantity);
    // Ordered by the value of --by; the points of a line by the swept value they follow.
    std::map<double, std::vector<std::pair<double, plot_point>>> by_value;
    for (const point_summary& s : summaries) {
        const parameter_values& values = plan.points[s.point].values;
        // Points outside the --where selection are dropped before grouping, so they cannot create
        // a line.
        if (!matches_where(values, request)) continue;
        // Without --by all points share the key 0 and end up in one line.
        const double key = request.by ? values[*request.by] : 0.0;
        // The line is created even if all its samples are skipped below, so a line without points
        // can reach gnuplot_script, which passes over it.
        auto& points = by_value[key];
        // Here x is the swept value that orders the points, and the abscissa is where they are
        // drawn. The two differ when a figure is on x: a throughput may fall again as the users
        // grow, and the curve must still follow the users.
        for (auto [x, i] : samples_of(plan, s, request)) {
            const auto [abscissa, x_half_width] = derived ? abscissa_of(request, values, s) : std::pair{x, 0.0};
            // A point without a mean or a position cannot be drawn; leaving it out joins its
            // neighbours directly.
            if (std::isnan(i.mean) || std::isnan(abscissa)) continue;
            // A logarithmic axis has no place for zero or negative values.
            if ((request.style.log_x && !(abscissa > 0)) || (request.style.log_y && !(i.mean > 0))) continue;
            // A NaN half-width is drawn as an error bar of length 0, so the mean is still shown.
            plot_point point{abscissa, i.mean, std::isnan(i.half_width) ? 0.0 : i.half_width, x_half_width, std::nullopt};
            // Predictions are looked up by point number, so they must come from the same plan, in
            // point order. A null list or an empty entry leaves the point without a model value.
            if (model_figure && predictions && (*predictions)[s.point]) {
                point.model = (*predictions)[s.point]->value(*model_figure);
                // Only the model value is dropped when it does not fit a logarithmic axis; the
                // simulated point stays.
                if (point.model && request.style.log_y && !(*point.model > 0)) point.model.reset();
            }
            points.push_back({x, point});
        }
    }
    std::vector<plot_line> lines;
    for (auto& [key, points] : by_value) {
        // Only the swept value is compared. Summaries may arrive in any order, and gnuplot joins
        // points in the order it reads them.
        std::sort(points.begin(), points.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        plot_line line;
        // Left empty without --by, which makes gnuplot_script title the line with the quantity's
        // name.
        if (request.by) line.by_value = key;
        for (const auto& [order, point] : points) line.points.push_back(point);
        lines.push_back(std::move(line));
    }
    // Lines may exist and yet be empty, so the points are tested and not just the number of lines.
    const bool anything = std::any_of(lines.begin(), lines.end(), [](const plot_line& l) { return !l.points.empty(); });
    if (!anything)
        throw plot_error(plan.definition.source + ": no finished run gives " + quantity_name(request.y) + " to plot");
    return lines;
}

// Inside single quotes gnuplot takes backslashes literally and needs only the quote itself
// doubled: it's becomes 'it''s'.
std::string gnuplot_quoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        // Single-quoted strings have no escape sequences, and a raw newline would break the
        // command in two, so control characters are refused.
        if (std::iscntrl(static_cast<unsigned char>(c)))
            throw plot_error("cannot hand gnuplot a name with control characters: the plot file name");
        if (c == '\'') quoted += '\'';
        quoted += c;
    }
    return quoted + "'";
}

namespace {

struct canvas {
    std::string terminal;  // the whole "set terminal" line
};

// One look for every format: a PDF of 6 x 4 in and a PNG of 960 x 640 pixels
// show the same figure, the PDF's lines, markers and type scaled to its size.
canvas canvas_for(const plot_request& request) {
    const image_format format = format_of(request.output);
    const bool pdf = format == image_format::pdf;
    // The numbers are inches for a PDF and pixels otherwise. Both defaults have the ratio 3:2, and
    // a size given by the user is read in the unit of the format.
    const auto [width, height] = request.style.size.value_or(pdf ? std::pair{6.0, 4.0} : std::pair{960.0, 640.0});
    std::ostringstream terminal;
    // With noenhanced, underscores and carets in parameter names are printed as they are instead
    // of starting subscripts and superscripts.
    terminal << "set terminal "
             << (format == image_format::png ? "pngcairo" : format == image_format::svg ? "svg" : "pdfcairo")
             << " size " << exact_text(width) << (pdf ? "in," : ",") << exact_text(height) << (pdf ? "in" : "")
             << " noenhanced";
    // The default names only a size after the comma, which leaves the font face to the terminal.
    terminal << " font " << gnuplot_quoted(request.style.font.empty() ? (pdf ? ",10" : ",15") : request.style.font);
    terminal << (pdf ? " linewidth 1.2" : " linewidth 2");
    terminal << "\n";
    return {terminal.str()};
}

// Every parameter the figure holds fixed, by its study name: the unswept ones
// and those pinned by --where. The seed is left out: replications vary it.
std::vector<std::string> fixed_parameters(const study_plan& plan, const plot_request& request) {
    std::vector<std::string> fixed;
    const parameter_values& base = plan.definition.base;
    parameter_values drawn = base;  // the rules of the drawn points decide what applies
    for (const auto& [parameter, value] : request.where) drawn[parameter] = value;
    for (std::size_t p = 0; p < parameter_count; ++p) {
        // The parameters on x and --by vary within the figure, so they are not fixed.
        if (p == index_of(parameter_id::seed) || is_x(request, p) || (request.by && p == *request.by)) continue;
        const auto pinned = std::find_if(request.where.begin(), request.where.end(),
                                         [&](const auto& w) { return w.first == p; });
        // The rules and the values only some use are named where they are not the defaults.
        const parameter_info& info = parameter_table()[p];
        // A protocol rule is left out when it does not apply to the drawn points or has its
        // default value. Other unswept parameters are listed even at their defaults, and one
        // pinned by --where is listed in any case.
        const bool quiet = is_protocol_rule(info) && (!is_applicable(p, drawn) || base[p] == info.default_value);
        if (pinned != request.where.end())
            fixed.push_back(name_of(p) + " = " + value_text(p, pinned->second));
        else if (!is_swept(plan, p) && !quiet)
            fixed.push_back(name_of(p) + " = " + value_text(p, base[p]));
    }
    if (request.reattempt) fixed.push_back("reattempt = " + std::to_string(*request.reattempt));
    // The index is fixed only when a swept parameter is on x; otherwise it runs along the x axis.
    if (request.index && request.x)
        fixed.push_back(std::string(distribution_row(std::get<distribution>(request.y)).index) + " = " +
                        std::to_string(*request.index));
    return fixed;
}

// The words on the axes: the x axis with its unit and without, the y axis.
struct axis_texts {
    std::string x_label;
    std::string x_caption;
    std::string y_label;
};

axis_texts texts_for(const plot_request& request) {
    axis_texts texts;
    // x_quantity is tested before request.x because with_traced_parameter sets request.x too. The
    // other order would label the axis with the traced parameter instead of the figure drawn
    // there.
    if (const figure* f = std::get_if<figure>(&request.x_quantity)) {
        texts.x_label = figure_label(figure_row(*f));
        texts.x_caption = figure_caption(*f);
    } else if (std::holds_alternative<derived_x>(request.x_quantity)) {
        texts.x_label = "offered load N * arrival rate (packets/s)";
        texts.x_caption = "offered load";
    } else if (request.x) {
        const parameter_info& x = parameter_table()[*request.x];
        texts.x_label = axis_label(x.label, x.unit);
        texts.x_caption = x.label;
    } else {
        // With neither a quantity nor a parameter on x, the axis carries the distribution's index,
        // so y must be a distribution here.
        texts.x_label = texts.x_caption = distribution_row(std::get<distribution>(request.y)).index_label;
    }
    if (const figure* f = std::get_if<figure>(&request.y))
        texts.y_label = figure_label(figure_row(*f));
    else
        texts.y_label = distribution_row(std::get<distribution>(request.y)).label;
    // The user's labels replace the built ones last. x_caption keeps the built-in wording, so a
    // title still uses that for x.
    if (request.style.x_label) texts.x_label = *request.style.x_label;
    if (request.style.y_label) texts.y_label = *request.style.y_label;
    return texts;
}

// Colour, dash and point type of the i-th line: eight colours, then the
// colours again with the next dash pattern, and point types that cycle apart.
std::string line_style(std::size_t i) {
    static constexpr int point_types[] = {7, 5, 9, 11, 13, 15, 4, 6, 8, 10, 12, 14, 1, 2, 3};
    std::ostringstream style;
    style << "linetype " << i % 8 + 1 << " dashtype " << (i / 8) % 5 + 1 << " pointtype "
          << point_types[i % std::size(point_types)];
    return style.str();
}

// Whether a distribution's indices are few enough for a tick at each.
bool few_indices(const std::vector<plot_line>& lines) {
    double largest = 0;
    for (const plot_line& line : lines)
        for (const plot_point& p : line.points) largest = std::max(largest, p.x);
    // The largest index is tested, not the number of points, since ticks one apart run along the
    // whole axis.
    return largest <= 20;
}

}  // namespace

namespace {

// The data's extent on one axis, error bars included where `with_bars`.
struct extent {
    // The ends start reversed, so the first value added sets both. If nothing is added, low stays
    // above high, which range_text recognises as no data.
    double low = std::numeric_limits<double>::infinity();
    double high = -std::numeric_limits<double>::infinity();
    void add(double value, bool log) {
        // Values at or below zero are skipped on a logarithmic axis, where range_text and
        // log_ticks divide by the low end or take its logarithm.
        if (!std::isfinite(value) || (log && !(value > 0))) return;
        low = std::min(low, value);
        high = std::max(high, value);
    }
};

// The range drawn: the data padded by a twentieth of their span on each side
// (a ratio on a logarithmic axis), so that no point sits on the frame; the
// ends the user gave are kept.
std::string range_text(const extent& data, const axis_range& given, bool log) {
    double low = data.low, high = data.high;
    // Without data the range is left to gnuplot.
    if (!(low <= high)) return "[*:*]";
    if (log) {
        // Data from 1 to 100 give 100^0.05, about 1.26, and so a range of about 0.79 to 126. A
        // single value has no span and gets a factor of 1.25: 10 is drawn from 8 to 12.5.
        const double ratio = high > low ? std::pow(high / low, 0.05) : 1.25;
        low /= ratio;
        high *= ratio;
    } else {
        // Data from 0 to 10 are padded by 0.5 on each side. A single value is padded by a
        // twentieth of itself, but by at least 0.5: 100 is drawn from 95 to 105, and 0 from -0.5
        // to 0.5.
        const double pad = high > low ? (high - low) * 0.05 : std::max(std::fabs(high) * 0.05, 0.5);
        low -= pad;
        high += pad;
    }
    // An end given by the user is used without padding, and the other end still comes from the
    // data.
    return "[" + exact_text(given.low.value_or(low)) + ":" + exact_text(given.high.value_or(high)) + "]";
}

// On a logarithmic axis of fewer than three decades, labels at 2 and 5 of each
// decade besides its 1; minor ticks at every whole step.
std::string log_ticks(const char* axis, const extent& data) {
    std::string text = std::string("set m") + axis + "tics 10\n";
    // Over three or more decades, or without a positive span, the automatic labels are kept.
    if (!(data.low > 0 && data.high > data.low) || data.high / data.low >= 1000) return text;
    std::string added;
    // One decade is added below because the padded range can reach past the data. For data from 3
    // to 40 the decades run from -1 to 2 and give labels from 0.2 to 500; those outside the range
    // are not drawn.
    for (int decade = static_cast<int>(std::floor(std::log10(data.low))) - 1;
         decade <= static_cast<int>(std::ceil(std::log10(data.high))); ++decade)
        for (const double step : {2.0, 5.0}) {
            const double value = step * std::pow(10.0, decade);
            added += (added.empty() ? "" : ", ") + std::string("'") + exact_text(value) + "' " + exact_text(value);
        }
    // The word "add" keeps the automatic ticks at the powers of ten; without it the list would
    // replace them.
    return text + "set " + axis + "tics add (" + added + ")\n";
}

std::string key_text(key_place place, const std::string& title) {
    // Indexed by the enumerator's value, so the entries must keep the order of key_place. The
    // value none has no entry here, and gnuplot_script deals with it before calling.
    static const char* const inside[] = {"inside left top", "inside right top", "inside left bottom",
                                         "inside right bottom", "outside right top"};
    return std::string("set key ") + inside[static_cast<int>(place)] + " opaque box lc rgb '#bbbbbb' title " +
           gnuplot_quoted(title) + "\n";
}

// Without a swept x the distribution's index is on the x axis, and its values are drawn as bars.
bool distribution_bars(const plot_request& request) { return !request.x; }

}  // namespace

std::string gnuplot_script(const study_plan& plan, const plot_request& asked, const std::vector<plot_line>& lines) {
    // The caller passes the request as asked, so the traced parameter is filled in again here;
    // otherwise x would be unset and a curve over a figure would be taken for bars.
    const plot_request request = with_traced_parameter(plan, asked);
    const axis_texts axes = texts_for(request);
    // An absolute path never starts with '|', which gnuplot would take as a pipe.
    const std::string output = std::filesystem::absolute(request.output).lexically_normal().string();
    const canvas page = canvas_for(request);
    std::ostringstream script;
    script << page.terminal;
    script << "set output " << gnuplot_quoted(output) << "\n";
    script << "set xlabel " << gnuplot_quoted(axes.x_label) << "\n";
    script << "set ylabel " << gnuplot_quoted(axes.y_label) << "\n";
    // One line of title; the caption file holds the rest.
    if (request.style.title) script << "set title " << gnuplot_quoted(axes.y_label + " against " + axes.x_caption) << "\n";
    // Indices are whole numbers, so few of them get a tick each; with larger ones gnuplot spaces
    // the ticks.
    if (!request.x && few_indices(lines)) script << "set xtics 1\n";
    // The extents are gathered over all lines before a range is written, since the lines share
    // their axes.
    extent x, y;
    for (const plot_line& line : lines)
        for (const plot_point& p : line.points) {
            x.add(p.x - p.x_half_width, request.style.log_x);
            x.add(p.x + p.x_half_width, request.style.log_x);
            y.add(p.mean - p.half_width, request.style.log_y);
            y.add(p.mean + p.half_width, request.style.log_y);
            // The bars of one index reach 0.4 to each side, so half a unit keeps the outermost
            // ones whole. Zero is added on y because boxes stand on it.
            if (distribution_bars(request)) {
                x.add(p.x - 0.5, false);
                x.add(p.x + 0.5, false);
                y.add(0, false);
            }
        }
    if (request.style.log_x) script << "set logscale x\n" << log_ticks("x", x);
    if (request.style.log_y) script << "set logscale y\n" << log_ticks("y", y);
    script << "set xrange " << range_text(x, request.style.x_range, request.style.log_x) << "\n";
    script << "set yrange " << range_text(y, request.style.y_range, request.style.log_y) << "\n";
    // The same light grid and small markers in every format.
    const bool pdf = format_of(request.output) == image_format::pdf;
    script << "set grid xtics ytics lc rgb '#c8c8c8' lw 1 dt solid\nset border lw 0.8\n";
    script << "set pointsize " << (pdf ? "0.45" : "0.8") << "\n";
    script << "set errorbars small\n";
    std::vector<std::string> plots;
    std::size_t shown = 0;  // lines with points so far; a model line takes its points' colour
    bool with_model = false;
    // Counted before the loop because the width and shift of the first bar already depend on how
    // many lines are drawn.
    const std::size_t drawn = static_cast<std::size_t>(
        std::count_if(lines.begin(), lines.end(), [](const plot_line& l) { return !l.points.empty(); }));
    // `l` names the data block and `i` picks the style. An empty line uses up an `l` but no `i`,
    // so the lines drawn take colours without gaps.
    for (std::size_t l = 0; l < lines.size(); ++l) {
        if (lines[l].points.empty()) continue;
        const std::string block = "$line" + std::to_string(l);
        script << block << " << EOD\n";
        // The columns are x, mean, half-width of the mean and half-width of x; the "using" clauses
        // below depend on this order.
        for (const plot_point& p : lines[l].points)
            script << data_number(p.x) << ' ' << data_number(p.mean) << ' ' << data_number(p.half_width) << ' '
                   << data_number(p.x_half_width) << "\n";
        script << "EOD\n";
        // by_value is set only when --by was given, so request.by holds a parameter whenever it is
        // read here.
        const std::string title = lines[l].by_value ? value_text(*request.by, *lines[l].by_value) : quantity_name(request.y);
        const std::size_t i = shown++;
        if (distribution_bars(request)) {
            // A distribution is bars, side by side for several lines, each with its interval.
            const double width = 0.8 / static_cast<double>(drawn);
            const std::string shifted =
                "($1 + " + exact_text((static_cast<double>(i) - (static_cast<double>(drawn) - 1) / 2) * width) + ")";
            plots.push_back(block + " using " + shifted + ":2:(" + exact_text(width) +
                            ") with boxes fill solid 0.55 border lc rgb '#444444' linetype " + std::to_string(i % 8 + 1) +
                            " title " + gnuplot_quoted(title));
            // The interval is a second plot over the same block with the same shift. It has no
            // title, so the key shows each line once.
            plots.push_back(block + " using " + shifted + ":2:3 with yerrorbars linetype " + std::to_string(i % 8 + 1) +
                            " lc rgb '#222222' pointtype 0 notitle");
        } else if (std::holds_alternative<figure>(request.x_quantity)) {
            // gnuplot expects x, y, the x deviation and then the y deviation, so column 4 comes
            // before column 3.
            plots.push_back(block + " using 1:2:4:3 with xyerrorlines " + line_style(i) + " title " + gnuplot_quoted(title));
        } else {
            plots.push_back(block + " using 1:2:3 with yerrorlines " + line_style(i) + " title " + gnuplot_quoted(title));
        }
        // Without a single model value there is nothing to put in a model block, so neither the
        // block nor its plot is written.
        if (std::none_of(lines[l].points.begin(), lines[l].points.end(), [](const plot_point& p) { return p.model; }))
            continue;
        const std::string model_block = "$model" + std::to_string(l);
        script << model_block << " << EOD\n";
        // Points without a model value are left out, so the dashed line runs straight between the
        // neighbours that have one.
        for (const plot_point& p : lines[l].points)
            if (p.model) script << data_number(p.x) << ' ' << data_number(*p.model) << "\n";
        script << "EOD\n";
        // The model in the points' colour, dashed, without point marks.
        plots.push_back(model_block + " using 1:2 with lines linetype " + std::to_string(i % 8 + 1) +
                        " dashtype 2 title " + gnuplot_quoted(title + " (model)"));
        // This makes even a single line get a key, to tell the model from the simulation.
        with_model = true;
    }
    // One line needs no key; several are told apart by the value of --by.
    if (request.style.key == key_place::none)
        script << "unset key\n";
    else if (drawn > 1 && request.by)
        script << key_text(request.style.key, std::string(parameter_table()[*request.by].label));
    else if (with_model)
        script << key_text(request.style.key, "");
    else
        script << "unset key\n";
    script << "plot ";
    // All lines go into one plot command, because a second one would start a new picture. The
    // backslash before each newline continues the command.
    for (std::size_t i = 0; i < plots.size(); ++i) script << (i > 0 ? ", \\\n     " : "") << plots[i];
    script << "\n";
    return script.str();
}

std::string plot_caption(const study_plan& plan, const plot_request& asked) {
    // The caption must name the same traced parameter as the script, so the request is completed
    // in the same way.
    const plot_request request = with_traced_parameter(plan, asked);
    const axis_texts axes = texts_for(request);
    std::string caption = axes.y_label + " against " + axes.x_label;
    if (request.by) caption += ", one line per " + std::string(parameter_table()[*request.by].label);
    // The axes show a figure or the offered load here, so the caption also names the swept
    // parameter that orders the curve. request.x is set in this case by with_traced_parameter.
    if (!std::holds_alternative<std::monostate>(request.x_quantity))
        caption += ", along " + std::string(parameter_table()[*request.x].label);
    caption += ". Each point is the mean over the replications at one point of the study; the error bars are 95% "
               "confidence intervals (Student's t), hidden under the markers where they are smaller.";
    // The caption carries the fixed values because the picture itself shows at most a short title.
    const std::vector<std::string> fixed = fixed_parameters(plan, request);
    if (!fixed.empty()) {
        caption += " Fixed: ";
        for (std::size_t i = 0; i < fixed.size(); ++i) caption += (i > 0 ? ", " : "") + fixed[i];
        caption += ".";
    }
    return caption + "\n";
}

std::filesystem::path caption_path(const std::filesystem::path& output) {
    std::filesystem::path path = output;
    // Only the last extension is replaced: "load.v2.png" gives "load.v2.caption.txt".
    return path.replace_extension(".caption.txt");
}
// The terminal line depends on the request alone, so it is available without any plot lines. An
// output name with an unknown extension throws plot_error.
std::string gnuplot_terminal(const plot_request& request) { return canvas_for(request).terminal; }

}  // namespace resmac::study
