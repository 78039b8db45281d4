#include "study/reports/plot.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <sstream>

#include "text/figure_labels.hpp"
#include "study/plan/number_text.hpp"

namespace resmac::study {
namespace {

std::string name_of(std::size_t parameter) { return std::string(parameter_table()[parameter].name); }

bool is_swept(const study_plan& plan, std::size_t parameter) {
    return std::any_of(plan.definition.axes.begin(), plan.definition.axes.end(),
                       [&](const sweep_axis& axis) { return axis.parameter == parameter; });
}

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
    if (!request.x && info.index.empty())
        throw plot_error("--y " + std::string(info.name) + " is one value per run; draw it against a swept parameter");
    if (info.per_reattempt && !request.reattempt)
        throw plot_error("--y " + std::string(info.name) +
                         ": pass --where reattempt=J, the re-attempt whose frame offsets to draw");
    if (request.x && !info.index.empty() && !request.index)
        throw plot_error("--y " + std::string(info.name) + " against a parameter: pass --where " +
                         std::string(info.index) + "=VALUE, the index to draw (or --x " + std::string(info.index) + ")");
}

// Checks that x, by and where together pick out one line per value of by.
void check_request(const study_plan& plan, const plot_request& request) {
    if (request.x) require_swept(plan, *request.x, "--x");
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
        if (std::find(values.begin(), values.end(), value) == values.end())
            throw plot_error("--where " + name_of(parameter) + "=" + exact_text(value) +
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
    for (const sweep_axis& axis : plan.definition.axes) {
        if (!chosen_factor(axis.factor) && axis.values.size() > 1)
            throw plot_error("the study also sweeps " + name_of(axis.parameter) + "; pass --by " +
                             name_of(axis.parameter) + " or --where " + name_of(axis.parameter) + "=VALUE");
    }
}

bool matches_where(const parameter_values& values, const plot_request& request) {
    return std::all_of(request.where.begin(), request.where.end(),
                       [&](const auto& w) { return values[w.first] == w.second; });
}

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
    if (const figure* f = std::get_if<figure>(&request.y)) return {{values[*request.x], s.figures[index_of(*f)]}};
    const distribution d = std::get<distribution>(request.y);
    const distribution_info& info = distribution_row(d);
    const auto& lists = s.distributions[index_of(d)];
    const int list = info.per_reattempt ? request.reattempt.value_or(0) - 1 : 0;
    if (list < 0 || list >= static_cast<int>(lists.size())) return {};
    std::vector<std::pair<double, interval>> samples;
    const std::vector<interval>& intervals = lists[static_cast<std::size_t>(list)];
    for (std::size_t k = 0; k < intervals.size(); ++k) {
        const int index = info.first_index + static_cast<int>(k);
        if (!request.x)
            samples.emplace_back(index, intervals[k]);
        else if (!request.index || *request.index == index)
            samples.emplace_back(values[*request.x], intervals[k]);
    }
    return samples;
}

std::string data_number(double value) { return std::isfinite(value) ? exact_text(value) : "NaN"; }

}  // namespace

image_format format_of(const std::filesystem::path& output) {
    std::string extension = output.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (extension == ".png") return image_format::png;
    if (extension == ".svg") return image_format::svg;
    if (extension == ".pdf") return image_format::pdf;
    throw plot_error("-o " + output.string() + ": the plot file must end in .png, .svg or .pdf");
}

std::vector<plot_line> plot_lines(const study_plan& plan, const std::vector<point_summary>& summaries,
                                  const plot_request& request,
                                  const std::vector<std::optional<model_prediction>>* predictions) {
    check_request(plan, request);
    const figure* model_figure = request.model ? std::get_if<figure>(&request.y) : nullptr;
    if (request.model && model_figure == nullptr)
        throw plot_error("--model draws the model beside a figure, not beside a distribution");
    std::map<double, plot_line> by_value;  // ordered by the value of --by
    for (const point_summary& s : summaries) {
        const parameter_values& values = plan.points[s.point].values;
        if (!matches_where(values, request)) continue;
        const double key = request.by ? values[*request.by] : 0.0;
        plot_line& line = by_value[key];
        if (request.by) line.by_value = key;
        for (const auto& [x, i] : samples_of(plan, s, request)) {
            if (std::isnan(i.mean)) continue;
            if ((request.style.log_x && !(x > 0)) || (request.style.log_y && !(i.mean > 0))) continue;
            plot_point point{x, i.mean, std::isnan(i.half_width) ? 0.0 : i.half_width, std::nullopt};
            if (model_figure && predictions && (*predictions)[s.point]) {
                point.model = (*predictions)[s.point]->value(*model_figure);
                if (point.model && request.style.log_y && !(*point.model > 0)) point.model.reset();
            }
            line.points.push_back(point);
        }
    }
    std::vector<plot_line> lines;
    for (auto& [key, line] : by_value) {
        std::sort(line.points.begin(), line.points.end(),
                  [](const plot_point& a, const plot_point& b) { return a.x < b.x; });
        lines.push_back(std::move(line));
    }
    const bool anything = std::any_of(lines.begin(), lines.end(), [](const plot_line& l) { return !l.points.empty(); });
    if (!anything)
        throw plot_error(plan.definition.source + ": no finished run gives " + quantity_name(request.y) + " to plot");
    return lines;
}

std::string gnuplot_quoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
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
    double width_points;   // for the wrapping of the title
};

canvas canvas_for(const plot_request& request) {
    const image_format format = format_of(request.output);
    const bool pdf = format == image_format::pdf;
    const auto [width, height] = request.style.size.value_or(pdf ? std::pair{6.0, 4.0} : std::pair{960.0, 640.0});
    std::ostringstream terminal;
    terminal << "set terminal "
             << (format == image_format::png ? "pngcairo" : format == image_format::svg ? "svg" : "pdfcairo")
             << " size " << exact_text(width) << (pdf ? "in," : ",") << exact_text(height) << (pdf ? "in" : "")
             << " noenhanced";
    if (!request.style.font.empty()) terminal << " font " << gnuplot_quoted(request.style.font);
    terminal << "\n";
    return {terminal.str(), pdf ? width * 72.0 : width};
}

// Every parameter the figure holds fixed, by its study name: the unswept ones
// and those pinned by --where. The seed is left out: replications vary it.
std::vector<std::string> fixed_parameters(const study_plan& plan, const plot_request& request) {
    std::vector<std::string> fixed;
    const parameter_values& base = plan.definition.base;
    for (std::size_t p = 0; p < parameter_count; ++p) {
        if (p == index_of(parameter_id::seed) || is_x(request, p) || (request.by && p == *request.by)) continue;
        const auto pinned = std::find_if(request.where.begin(), request.where.end(),
                                         [&](const auto& w) { return w.first == p; });
        if (pinned != request.where.end())
            fixed.push_back(name_of(p) + " = " + exact_text(pinned->second));
        else if (!is_swept(plan, p))
            fixed.push_back(name_of(p) + " = " + exact_text(base[p]));
    }
    if (request.reattempt) fixed.push_back("reattempt = " + std::to_string(*request.reattempt));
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
    if (request.x) {
        const parameter_info& x = parameter_table()[*request.x];
        texts.x_label = axis_label(x.label, x.unit);
        texts.x_caption = x.label;
    } else {
        texts.x_label = texts.x_caption = distribution_row(std::get<distribution>(request.y)).index_label;
    }
    if (const figure* f = std::get_if<figure>(&request.y))
        texts.y_label = figure_label(figure_row(*f));
    else
        texts.y_label = distribution_row(std::get<distribution>(request.y)).label;
    return texts;
}

// Joins the parts with ", " into lines of at most `width` characters where they allow.
std::vector<std::string> wrapped(const std::vector<std::string>& parts, std::size_t width) {
    std::vector<std::string> lines;
    for (const std::string& part : parts) {
        if (!lines.empty() && lines.back().size() + 2 + part.size() <= width)
            lines.back() += ", " + part;
        else {
            if (!lines.empty()) lines.back() += ",";
            lines.push_back(part);
        }
    }
    return lines;
}

// A multi-line gnuplot string: each line quoted on its own, joined by "\n".
std::string quoted_lines(const std::vector<std::string>& lines) {
    std::string joined;
    for (const std::string& line : lines) joined += (joined.empty() ? "" : " . \"\\n\" . ") + gnuplot_quoted(line);
    return joined;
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
    return largest <= 20;
}

}  // namespace

std::string gnuplot_script(const study_plan& plan, const plot_request& request, const std::vector<plot_line>& lines) {
    const axis_texts axes = texts_for(request);
    // An absolute path never starts with '|', which gnuplot would take as a pipe.
    const std::string output = std::filesystem::absolute(request.output).lexically_normal().string();
    const canvas page = canvas_for(request);
    std::ostringstream script;
    script << page.terminal;
    script << "set output " << gnuplot_quoted(output) << "\n";
    script << "set xlabel " << gnuplot_quoted(axes.x_label) << "\n";
    script << "set ylabel " << gnuplot_quoted(axes.y_label) << "\n";
    if (request.style.title) {
        // About ten points a character keeps every line of the title inside the page,
        // which the title is centred over beside the key.
        const auto width = static_cast<std::size_t>(std::max(20.0, page.width_points / 10.0));
        std::vector<std::string> title = wrapped({axes.y_label, "against " + axes.x_caption}, width);
        title.push_back("with 95% confidence intervals");
        const std::vector<std::string> fixed = wrapped(fixed_parameters(plan, request), width);
        title.insert(title.end(), fixed.begin(), fixed.end());
        script << "set title " << quoted_lines(title) << "\n";
    }
    if (!request.x && few_indices(lines)) script << "set xtics 1\n";
    if (request.style.log_x) script << "set logscale x\n";
    if (request.style.log_y) script << "set logscale y\n";
    // The offsets keep the first and last points off the frame of the graph.
    script << "set grid\nset autoscale fix\nset offsets graph 0.03, graph 0.03, graph 0.05, graph 0.05\n";
    std::vector<std::string> plots;
    bool with_model = false;
    std::size_t drawn = 0;  // lines of points so far; a model line takes its points' colour
    for (std::size_t l = 0; l < lines.size(); ++l) {
        if (lines[l].points.empty()) continue;
        const std::string block = "$line" + std::to_string(l);
        script << block << " << EOD\n";
        for (const plot_point& p : lines[l].points)
            script << data_number(p.x) << ' ' << data_number(p.mean) << ' ' << data_number(p.half_width) << "\n";
        script << "EOD\n";
        const std::string title = lines[l].by_value ? exact_text(*lines[l].by_value) : quantity_name(request.y);
        const std::size_t colour = drawn++;
        const std::string style = line_style(colour);
        plots.push_back(block + " using 1:2:3 with yerrorlines linewidth 1.5 " + style + " title " +
                        gnuplot_quoted(title));
        if (std::none_of(lines[l].points.begin(), lines[l].points.end(), [](const plot_point& p) { return p.model; }))
            continue;
        const std::string model_block = "$model" + std::to_string(l);
        script << model_block << " << EOD\n";
        for (const plot_point& p : lines[l].points)
            if (p.model) script << data_number(p.x) << ' ' << data_number(*p.model) << "\n";
        script << "EOD\n";
        // The model in the points' colour, dashed, without point marks.
        plots.push_back(model_block + " using 1:2 with lines linewidth 1.5 linetype " +
                        std::to_string(colour % 8 + 1) + " dashtype 2 title " +
                        gnuplot_quoted(title + " (model)"));
        with_model = true;
    }
    // One line needs no legend; several are told apart by the value of --by.
    if (drawn > 1 && request.by)
        script << "set key outside right top title " << gnuplot_quoted(std::string(parameter_table()[*request.by].label)) << "\n";
    else if (with_model)
        script << "set key outside right top\n";
    else
        script << "unset key\n";
    script << "plot ";
    for (std::size_t i = 0; i < plots.size(); ++i) script << (i > 0 ? ", \\\n     " : "") << plots[i];
    script << "\n";
    return script.str();
}

}  // namespace resmac::study
