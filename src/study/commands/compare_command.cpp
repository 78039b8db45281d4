/*
 * Holds one result set against another, or against the analytic model, and turns the outcome into
 * an exit status. Parsing and work are two stages: the callback settles what side B is and stores
 * a closure in `chosen`, and that closure later converts the level texts and calls
 * compare_studies. From there the path splits on whether `b` is set; both branches read and
 * summarise their data, print the rows and then scan them for a flagged one. Failures end as
 * status 2, which keeps 1 for a difference that was found.
 */
#include "study/commands/compare_command.hpp"

#include <iostream>
#include <memory>
#include <string>

#include <CLI/CLI.hpp>

#include "study/commands/option_numbers.hpp"
#include "study/commands/study_results.hpp"
#include "study/compare/comparison.hpp"
#include "study/compare/comparison_table.hpp"
#include "study/plan/number_text.hpp"
#include "study/reports/model_beside.hpp"
#include "study/reports/summary.hpp"

namespace resmac::study {
namespace {

// Runs before any database is read, so an unknown name is refused early. Order and repeats are
// kept as asked: `a,b,a` gives three entries.
std::vector<figure> chosen_figures(const std::vector<std::string>& names) {
    if (names.empty()) return every_figure();
    std::vector<figure> figures;
    for (const std::string& name : names) figures.push_back(figure_named(name, "--figure"));
    return figures;
}

// The significance level and the tolerance of the command; the library keeps
// its own checks of them, for callers that fill the command themselves.
void check_level(double value, const char* option, bool one_allowed) {
    // NaN fails the first comparison and is refused like 0. A value of exactly 1 passes for the
    // tolerance but not for the significance level.
    if (value > 0 && (one_allowed ? value <= 1 : value < 1)) return;
    std::string advice = "write a number with 0 < ";
    advice += option + 2;  // the option's name without its dashes
    advice += one_allowed ? " <= 1" : " < 1";
    throw option_refusal(option, report_text(value), advice);
}

// Text that is no number is quoted in the refusal as it was typed; a number out of range is
// refused by check_level. For --alpha the advice reads "write a number with 0 < alpha < 1".
double read_level(const std::string& text, const char* option, bool one_allowed) {
    const std::optional<double> value = read_decimal(text);
    if (!value) {
        std::string advice = "write a number with 0 < ";
        advice += option + 2;
        advice += one_allowed ? " <= 1" : " < 1";
        throw option_refusal(option, text, advice);
    }
    check_level(*value, option, one_allowed);
    return *value;
}

// The plan and store stay beside the summaries made from them, because matching and printing still
// need the plan afterwards.
struct side {
    study_results results;
    std::vector<point_summary> summaries;
};

// A warning goes to `err` and the comparison carries on; only an exception ends it.
side read_side(const study_location& location, const std::vector<figure>& figures, std::ostream& err) {
    side s{read_results(location), {}};
    if (s.results.warning) err << *s.results.warning << std::endl;
    s.summaries = summarise(s.results.plan, s.results.store, figures);
    return s;
}

// Names the database too: with `compare A --db OTHER` both sides have the same study file, and
// only the database tells them apart.
std::string place_of(const study_location& location) {
    return location.study.string() + " (" + location.database_path().string() + ")";
}

// `only_a` indexes the points of A's plan and `only_b` those of B's, so each must be described
// with its own plan.
void describe_matching(std::ostream& out, const point_pairs& pairs, const study_plan& a, const study_plan& b) {
    for (std::size_t p : pairs.only_a) out << "only in A: " << describe_point(a, p) << "\n";
    for (std::size_t q : pairs.only_b) out << "only in B: " << describe_point(b, q) << "\n";
    // Here `p` is an index into the parameter table, not a point. The first point can speak for
    // its whole study only while the parameter has one value throughout that study.
    for (std::size_t p : pairs.differing)
        out << "A and B differ in " << parameter_table()[p].name << ": " << exact_text(a.points.front().values[p])
            << " in A, " << exact_text(b.points.front().values[p]) << " in B\n";
}

// Needs `c.b` to be set, which compare_studies tests before choosing this branch. The level is
// checked first, so a bad one costs no reading.
int against_study(const compare_command& c, const std::vector<figure>& figures, std::ostream& out, std::ostream& err) {
    check_level(c.alpha, "--alpha", false);
    const side a = read_side(c.a, figures, err);
    const side b = read_side(*c.b, figures, err);
    out << "A: " << place_of(c.a) << "\nB: " << place_of(*c.b) << "\n";
    const point_pairs pairs = match_points(a.results.plan, b.results.plan);
    describe_matching(out, pairs, a.results.plan, b.results.plan);
    // All pairs go in together because Holm's correction depends on the number of tests: with 5
    // tests at 0.01, the smallest p-value is held against 0.002.
    const std::vector<difference_row> rows = compare_results(pairs, a.summaries, b.summaries, figures, c.alpha);
    print_differences(out, a.results.plan, rows, c.alpha);
    for (const difference_row& row : rows)
        if (row.significant) return 1;
    return 0;
}

int against_model(const compare_command& c, const std::vector<figure>& figures, std::ostream& out, std::ostream& err) {
    check_level(c.tolerance, "--tolerance", true);
    const side a = read_side(c.a, figures, err);
    const std::vector<std::optional<model_prediction>> predictions = predict_points(a.results.plan);
    // A point without a prediction keeps its empty entry, so the same index still names the same
    // point in the plan.
    for (std::size_t p = 0; p < predictions.size(); ++p)
        if (!predictions[p])
            out << "no model at " << describe_point(a.results.plan, p) << ": it takes at most "
                << largest_model_users << " users\n";
    const std::vector<model_row> rows = compare_with_model(a.summaries, predictions, figures, c.tolerance);
    print_model_differences(out, a.results.plan, rows, c.tolerance);
    for (const model_row& row : rows)
        if (row.outside_tolerance) return 1;
    return 0;
}

}  // namespace

// Catches errors itself instead of using `guarded`, whose status 1 would read here as a
// significant difference.
int compare_studies(const compare_command& c, std::ostream& out, std::ostream& err) {
    try {
        const std::vector<figure> figures = chosen_figures(c.figures);
        return c.b ? against_study(c, figures, out, err) : against_model(c, figures, out, err);
    } catch (const std::exception& error) {
        err << error.what() << std::endl;
        return compare_failed;
    }
}

void add_compare_subcommand(CLI::App& program, chosen_command& chosen) {
    // The levels stay text until the body runs, so that read_level can quote them. `other` and
    // `database` are kept apart from the command because side B depends on both.
    struct compare_arguments {
        compare_command command;
        std::filesystem::path other;
        std::optional<std::filesystem::path> database;
        bool model = false;
        std::string alpha = "0.01";
        std::string tolerance = "0.02";
    };
    // Parsing writes into this object and the body reads it after this function has returned, so
    // the closures share its ownership.
    const auto arguments = std::make_shared<compare_arguments>();
    CLI::App* command = program.add_subcommand(
        "compare", "Welch's t-test of every figure at every point of two result sets, or a study against the model");
    command->add_option("study", arguments->command.a.study, "study A (TOML), read from STUDY.sqlite beside it")
        ->required();
    CLI::Option* other = command->add_option("other", arguments->other, "study B (TOML)");
    CLI::Option* database = command->add_option(
        "--db", arguments->database, "B's results database; without B, A's study read from this database");
    CLI::Option* model = command->add_flag("--model", arguments->model,
                                           "compare A with the analytic model by a relative tolerance instead");
    model->excludes(other)->excludes(database);
    // Each --figure takes a single argument; otherwise `--figure x STUDY` would take the study as
    // a second figure name.
    command->add_option("--figure", arguments->command.figures,
                        "figures to compare, repeatable or comma-separated (default: all)")
        ->delimiter(',')
        ->allow_extra_args(false);
    command->add_option("--alpha", arguments->alpha,
                        "significance level over all tests, after Holm's correction (default 0.01)");
    command->add_option("--tolerance", arguments->tolerance,
                        "with --model: the largest relative difference accepted (default 0.02)");
    command->footer(
        "Points match when every parameter that varies over the points of either study has the same value in "
        "both; the seed never counts. Exit status: 0 when no difference is significant (with --model: none "
        "exceeds the tolerance), 1 when some is, 2 when the comparison could not be made.");
    command->callback([arguments, other, database, &chosen] {
        compare_command& c = arguments->command;
        // The second study is tested first, because --db then belongs to it: `A B --db X` reads B
        // from X, while `A --db X` reads A's own study from X. With neither, `b` stays empty.
        if (other->count() > 0)
            c.b = study_location{arguments->other, arguments->database};
        else if (database->count() > 0)
            c.b = study_location{c.a.study, arguments->database};
        chosen = [arguments, other, database] {
            // An empty `b` means the model to compare_studies, so a bare `compare A` is stopped
            // here and the model has to be asked for.
            if (!arguments->model && other->count() == 0 && database->count() == 0) {
                std::cerr << "compare: name study B, --db of another database, or --model" << std::endl;
                return compare_failed;
            }
            compare_command& c = arguments->command;
            // Both levels are read in either mode, so a malformed --tolerance also stops a
            // comparison of two studies.
            try {
                c.alpha = read_level(arguments->alpha, "--alpha", false);
                c.tolerance = read_level(arguments->tolerance, "--tolerance", true);
            } catch (const study_error& refusal) {
                std::cerr << refusal.what() << std::endl;
                return compare_failed;
            }
            return compare_studies(c, std::cout, std::cerr);
        };
    });
}

}  // namespace resmac::study
