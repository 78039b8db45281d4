/*
 * Draws one plot with gnuplot from the results a study has stored. draw_plot fills a plot_request
 * from the command line and checks options, output directories and gnuplot's presence before it
 * reads the database. The results then go through summarise and plot_lines into a script, which
 * run_gnuplot draws, and a caption file follows. With --series the work goes to draw_series_plot
 * instead, which picks one point and writes no caption. The --where clauses are read differently
 * on the two paths: into the request by read_plot_axes, as the coordinates of a single point by
 * chosen_point.
 */
#include "study/commands/plot_command.hpp"

#include <cmath>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <system_error>

#include <CLI/CLI.hpp>

#include "study/commands/option_numbers.hpp"
#include "study/commands/study_results.hpp"
#include "study/plan/number_text.hpp"
#include "study/reports/gnuplot_process.hpp"
#include "study/reports/plot.hpp"
#include "study/reports/series_plot.hpp"
#include "study/reports/warmup.hpp"
#include "study/reports/summary.hpp"

namespace resmac::study {
namespace {

// Gives the position in parameter_table, which also indexes the values of a point; an unknown name
// throws, with the known names listed in the message.
std::size_t parameter_named(const std::string& name, const char* option) {
    if (auto index = find_parameter(name)) return *index;
    std::string names;
    for (const parameter_info& p : parameter_table()) names += (names.empty() ? "" : ", ") + std::string(p.name);
    throw study_error(std::string(option) + " " + name + ": no such parameter (the parameters are " + names + ")");
}

// "NAME=VALUE" of --where: a rule by its name, any other parameter by its number.
std::pair<std::size_t, double> where_clause(const std::string& clause) {
    const std::string::size_type equals = clause.find('=');
    const std::string name = clause.substr(0, equals);
    const std::optional<std::size_t> parameter = find_parameter(name);
    if (!parameter || parameter_table()[*parameter].kind != parameter_kind::choice) {
        const auto [number_name, value] = parse_name_value(clause, "--where");
        return {parameter_named(number_name, "--where"), value};
    }
    const parameter_info& p = parameter_table()[*parameter];
    const std::string rule = equals == std::string::npos ? "" : clause.substr(equals + 1);
    // A rule leaves here as the number find_choice gives it, so both kinds of parameter end up as
    // a double.
    if (const std::optional<double> index = find_choice(p, rule)) return {*parameter, *index};
    throw study_error("--where " + clause + ": " + rule + " is no " + name + " (" + name + " is one of " +
                      choice_names(p) + ")");
}

int whole_index(const std::string& name, double value) {
    // The bound of 1e6 keeps the cast to int within range, as a double too large for int would
    // make it undefined. So 3 gives 3, while 2.5 and 2e6 are refused.
    if (value != std::floor(value) || std::fabs(value) > 1e6)
        throw study_error("--where " + name + "=" + exact_text(value) + ": the " + name + " is a whole number");
    return static_cast<int>(value);
}

// --x, --y and --where as the plot takes them: a distribution on y may have
// its index on x, and its index and re-attempt among the --where clauses.
void read_plot_axes(const plot_command& command, plot_request& request) {
    const std::optional<distribution> d = find_distribution(command.y);
    request.y = d ? plot_quantity{*d} : plot_quantity{figure_named(command.y, "--y")};
    const std::string index = d ? std::string(distribution_row(*d).index) : "";
    // The x axis ends in one of three states: x_quantity holds a figure or the offered load, x
    // holds a parameter's position, or x stays empty because the name is the index of y's
    // distribution. An unknown name falls through to parameter_named, which throws.
    request.x = std::nullopt;
    if (const auto x_figure = find_figure(command.x))
        request.x_quantity = *x_figure;
    else if (command.x == x_quantity_name(derived_x::offered_load))
        request.x_quantity = derived_x::offered_load;
    else if (index.empty() || command.x != index)
        request.x = parameter_named(command.x, "--x");
    for (const std::string& clause : command.where) {
        const std::string name = clause.substr(0, clause.find('='));
        // The index and the re-attempt are tested before where_clause, which looks names up as
        // parameters alone. Each goes through whole_index; if one is given twice, the last clause
        // wins. When y is a plain figure, both tests fail and each clause counts as a parameter.
        if (!index.empty() && name == index)
            request.index = whole_index(name, parse_name_value(clause, "--where").second);
        else if (d && distribution_row(*d).per_reattempt && name == "reattempt")
            request.reattempt = whole_index(name, parse_name_value(clause, "--where").second);
        else
            request.where.push_back(where_clause(clause));
    }
}

void check_output_directory(const std::filesystem::path& output, const char* option) {
    // A bare "plot.png" has an empty parent path; made absolute first, it gets the current
    // directory as its parent.
    const std::filesystem::path directory = std::filesystem::absolute(output).parent_path();
    std::error_code ignored;
    // With an error_code the test does not throw: a path that cannot be examined counts as no
    // directory and gets the same message.
    if (!std::filesystem::is_directory(directory, ignored))
        throw plot_error(std::string(option) + " " + output.string() + ": the directory " + directory.string() +
                         " does not exist");
}

// The script as gnuplot runs it, data inline, for drawing again by hand.
void keep_script(const std::filesystem::path& path, const std::string& script) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << script;
    // Closing flushes the buffer, so a full disk shows in the stream state before it is tested.
    file.close();
    if (!file) throw plot_error("--keep-script " + path.string() + ": cannot write the gnuplot script");
}

void write_caption(const std::filesystem::path& path, const std::string& caption) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << caption;
    file.close();
    if (!file) throw plot_error(path.string() + ": cannot write the figure's caption");
}

// The one point every --where clause names; every swept parameter must have one.
std::size_t chosen_point(const study_plan& plan, const std::vector<std::string>& clauses) {
    std::vector<std::pair<std::size_t, double>> fixed;
    for (const std::string& clause : clauses) {
        const auto [name, value] = parse_name_value(clause, "--where");
        fixed.emplace_back(parameter_named(name, "--where"), value);
    }
    // A swept parameter left open could match several points, and the loop below would take the
    // first of them silently, so it is refused beforehand.
    for (const sweep_axis& axis : plan.definition.axes) {
        bool named = false;
        for (const auto& f : fixed) named = named || f.first == axis.parameter;
        if (!named)
            throw study_error("--series draws one point: give --where " +
                              std::string(parameter_table()[axis.parameter].name) + "=VALUE");
    }
    for (std::size_t p = 0; p < plan.points.size(); ++p) {
        bool matches = true;
        // The values are compared exactly: "0.1" matches a point whose value is the same double,
        // and a rounded one does not match. Two clauses that give one parameter different values
        // match nothing.
        for (const auto& [parameter, value] : fixed) matches = matches && plan.points[p].values[parameter] == value;
        if (matches) return p;
    }
    throw study_error("--where: no point of the study has these values");
}

int draw_series_plot(const plot_command& command, plot_request& request, std::ostream& out, std::ostream& err) {
    const series_figure* figure = find_series_figure(*command.series);
    if (figure == nullptr)
        throw study_error("--series " + *command.series + ": the figures of a time series are " + series_figure_names());
    if (!command.x.empty() || !command.y.empty() || command.by)
        throw study_error("--series draws a figure against time: it goes without --x, --y and --by");
    // The option checks above come before this read. A warning goes to err and does not stop the
    // plot.
    auto [plan, store, decisions, warning] = read_results(command.location);
    if (warning) err << *warning << std::endl;
    const std::size_t point = chosen_point(plan, command.where);
    // judge_warmup works on the whole plan; of its results the one for the chosen point is drawn,
    // and leaving the loop without it means there is none to draw.
    for (const point_warmup& w : judge_warmup(plan, store, *figure)) {
        if (w.point != point) continue;
        const std::string script = series_gnuplot_script(plan, w, *figure, request);
        // Kept before gnuplot runs, so the script is there to look into if the drawing fails.
        if (command.keep_script) keep_script(*command.keep_script, script);
        run_gnuplot(script);
        out << "wrote " << command.output.string() << "\n";
        return 0;
    }
    throw study_error(describe_point(plan, point) + " has no stored time series: run the study with run --series");
}

}  // namespace

int draw_plot(const plot_command& command, std::ostream& out, std::ostream& err) {
    return guarded(err, [&] {
        plot_request request;
        if (command.series) {
            request.output = command.output;
            request.style.title = !command.no_title;
            request.style.font = command.font;
            if (command.size) request.style.size = parse_plot_size(*command.size, "--size");
            format_of(request.output);
            check_output_directory(request.output, "-o");
            if (command.keep_script) check_output_directory(*command.keep_script, "--keep-script");
            if (!find_gnuplot())
                throw plot_error("gnuplot is not installed (on Debian: apt-get install gnuplot-nox); no plot was drawn");
            return draw_series_plot(command, request, out, err);
        }
        // The parser does not mark --x and --y as required, because --series goes without them, so
        // their absence is checked here.
        if (command.x.empty()) throw study_error("--x is required (or --series)");
        if (command.y.empty()) throw study_error("--y is required (or --series)");
        read_plot_axes(command, request);
        if (command.by) request.by = parameter_named(*command.by, "--by");
        request.output = command.output;
        request.style.title = !command.no_title;
        request.style.log_x = command.log_x;
        request.style.log_y = command.log_y;
        request.style.font = command.font;
        if (command.key) request.style.key = parse_key_place(*command.key);
        if (command.x_range) request.style.x_range = parse_axis_range(*command.x_range, "--xrange");
        if (command.y_range) request.style.y_range = parse_axis_range(*command.y_range, "--yrange");
        request.style.x_label = command.x_label;
        request.style.y_label = command.y_label;
        request.model = command.model;
        if (command.size) request.style.size = parse_plot_size(*command.size, "--size");
        // What can be refused from the command line alone is refused before the database is read
        // and summarised.
        format_of(request.output);
        check_output_directory(request.output, "-o");
        if (command.keep_script) check_output_directory(*command.keep_script, "--keep-script");
        if (!find_gnuplot())
            throw plot_error("gnuplot is not installed (on Debian: apt-get install gnuplot-nox); no plot was drawn");
        auto [plan, store, decisions, warning] = read_results(command.location);
        if (warning) err << *warning << std::endl;
        // y points into the request and is null when the y axis shows a distribution; summarise
        // then gets an empty list and true in place of the figures.
        const figure* y = std::get_if<figure>(&request.y);
        std::vector<figure> figures;
        if (y != nullptr) figures.push_back(*y);
        // A figure on x has to be summarised as well, since its value places each point.
        if (const figure* x = std::get_if<figure>(&request.x_quantity)) figures.push_back(*x);
        const std::vector<point_summary> summaries =
            y != nullptr ? summarise(plan, store, figures) : summarise(plan, store, {}, true);
        // Stays empty without --model or for a distribution; plot_lines gets its address either
        // way.
        std::vector<std::optional<model_prediction>> predictions;
        if (request.model && y != nullptr) predictions = predict_points(plan);
        const std::vector<plot_line> lines = plot_lines(plan, summaries, request, &predictions);
        const std::string script = gnuplot_script(plan, request, lines);
        if (command.keep_script) keep_script(*command.keep_script, script);
        run_gnuplot(script);
        out << "wrote " << command.output.string() << "\n";
        // The caption is written last, after run_gnuplot has returned, from the same request as
        // the script.
        const std::filesystem::path caption = caption_path(command.output);
        write_caption(caption, plot_caption(plan, request));
        out << "wrote " << caption.string() << "\n";
        return 0;
    });
}

void add_plot_subcommand(CLI::App& program, chosen_command& chosen) {
    // The options write straight into this object while the command line is parsed, after this
    // function has returned; the callback's copy of the shared_ptr keeps it alive until then and
    // for draw_plot.
    const auto arguments = std::make_shared<plot_command>();
    CLI::App* command = program.add_subcommand("plot", "draw a figure against a swept parameter with gnuplot");
    add_study_location(*command, arguments->location);
    command->add_option("--x", arguments->x,
                        "on the x axis: a swept parameter, a figure (the curve follows the free swept parameter) "
                        "or offered_load (N-user * arrival_rate); required unless --series");
    command->add_option("--y", arguments->y, "figure on the y axis (required unless --series)");
    command->add_option("--series", arguments->series,
                        "FIGURE (total_delay, contention_prob, queued): one point's averaged time series over time, "
                        "the point chosen by --where, with the transient and the suggested one");
    command->add_option("--by", arguments->by, "swept parameter with one line per value");
    // Each --where takes one value; without allow_extra_args(false) a vector option would also
    // swallow the words after it.
    command->add_option("--where", arguments->where, "NAME=VALUE: the value of another swept parameter (repeatable)")
        ->allow_extra_args(false);
    command->add_option("-o,--output", arguments->output, "FILE.png, FILE.svg or FILE.pdf")->required();
    command->add_flag("--no-title", arguments->no_title,
                      "draw no title (FILE.caption.txt beside the plot says what it shows)");
    command->add_option("--key", arguments->key, "bottom-right (default), bottom-left, top-left, top-right, outside or off");
    command->add_option("--xrange", arguments->x_range, "LOW:HIGH, either end may be left empty");
    command->add_option("--yrange", arguments->y_range, "LOW:HIGH, either end may be left empty");
    command->add_option("--xlabel", arguments->x_label, "the x axis's label instead of the parameter's");
    command->add_option("--ylabel", arguments->y_label, "the y axis's label instead of the figure's");
    command->add_flag("--logx", arguments->log_x, "logarithmic x axis");
    command->add_flag("--logy", arguments->log_y, "logarithmic y axis");
    command->add_option("--size", arguments->size, "W,H: pixels for PNG and SVG (960,640), inches for PDF (6,4)");
    command->add_option("--font", arguments->font, "\"Name,points\", e.g. \"Helvetica,10\"");
    command->add_option("--keep-script", arguments->keep_script,
                        "FILE: keep the gnuplot script, data inline, to run by hand");
    command->add_flag("--model", arguments->model, "draw the analytic model as a dashed line beside the points");
    // Parsing just stores the action in chosen, which is held by reference and so has to outlive
    // the parse; the drawing starts when the stored action is run.
    command->callback([arguments, &chosen] { chosen = [arguments] { return draw_plot(*arguments, std::cout, std::cerr); }; });
}

}  // namespace resmac::study
