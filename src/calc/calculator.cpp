/*
 * Runs the one teletraffic calculation named on the command line and reports it as text and an
 * exit status. A table of calculations describes each subcommand's arguments, options, flags and
 * computation, and the parser setup, usage lines and reading of values all follow that table. The
 * parser only collects texts and flags; the numbers are read and checked afterwards, before the
 * computation starts. Refusals and non-finite results travel as exceptions that calculate turns
 * into exit statuses. The parser refers to storage in command_line, and the subcommands point into
 * the table, so both must stay in place until the run ends.
 */
#include "calc/calculator.hpp"

#include <CLI/CLI.hpp>
#include <climits>
#include <cmath>
#include <deque>
#include <functional>
#include <initializer_list>
#include <iomanip>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "analytic/model_prediction.hpp"
#include "calc/argument_rules.hpp"
#include "calc/model_text.hpp"
#include "console/control_characters.hpp"
#include "model/tables/validation.hpp"
#include "text/argument_messages.hpp"
#include "toolkit/student_t.hpp"
#include "toolkit/teletraffic.hpp"
#include "version/version_line.hpp"

namespace resmac {

namespace {

const char* const program_name = "resmac-calc";

// Bounds that keep every calculation short. A million servers or sources is
// far beyond any plan, and the loops over them then take at most a fraction
// of a second. The search for a server count runs about A steps, so A is
// bounded too.
constexpr int largest_count = 1000000;
constexpr double largest_traffic_for_server_search = 1000000.0;

// Thrown by results_line from inside a computation. It is kept apart from argument_refused because
// calculate gives the two different exit statuses: 3 for this one, 2 for a refusal.
class no_finite_result : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct positional_argument {
    // The rule's label is also the name under which the parser registers the argument and given()
    // looks it up, so labels must be unique within one calculation.
    argument_rule rule;
    std::string meaning;
};

// An option of one subcommand that takes a value, e.g. `--level 0.95`.
struct valued_option {
    argument_rule rule;
    // Kept as text so that the default passes through the same read_argument call as a typed
    // value. A default outside the rule would therefore be refused at run time.
    std::string default_text;
    std::string meaning;
};

// An option of one subcommand that takes no value, e.g. `--exact`.
struct flag_option {
    std::string name;
    std::string meaning;
};

// What a computation receives, every text already read and checked.
struct calculation_input {
    // The length can differ from the calculation's argument list: model receives 6 or 8 values,
    // and t-interval one per sample. A computation with a varying count has to go by size().
    std::vector<double> values;  // the positional arguments, in order
    std::vector<double> options; // the valued options, in the order the calculation lists them
    std::vector<bool> flags;     // the flags, in the order the calculation lists them
    int precision = 6;
};

using computation = std::function<std::string(const calculation_input& input)>;

// The rows in calculations() fill these members by position. Inserting a member in the middle
// would shift the values of the rows, so a new one belongs at the end, with a default.
struct calculation {
    std::string name;
    std::string summary;  // one line, for the list of subcommands
    std::string details;  // the subcommand's own help tells more
    std::vector<positional_argument> arguments;
    // May throw argument_refused or no_finite_result; calculate catches these two. The returned
    // text carries no final newline, because calculate adds it.
    computation compute;
    std::vector<valued_option> options = {};
    std::vector<flag_option> flags = {};
    // When above 0, the last argument repeats, at least this many times
    // (x1 x2 ...); each is checked by its rule and named by its place.
    std::size_t least_repeats = 0;
    // The last arguments that may be left out, all together.
    std::size_t optional_arguments = 0;
};

std::string as_text(double value, int precision) {
    std::ostringstream text;
    // The stream's default notation counts significant digits, not decimals: at precision 6, 0.5
    // stays 0.5 and 1234567 becomes 1.23457e+06.
    text << std::setprecision(precision) << value;
    return text.str();
}

// The results on one line, separated by single blanks.
std::string results_line(std::initializer_list<double> results, int precision) {
    // The line is built completely before anything is printed, so one non-finite value among
    // several discards the whole line. The loop takes each result by value, which is what allows
    // the zero to be rewritten below.
    std::string line;
    for (double result : results) {
        if (!std::isfinite(result))
            throw no_finite_result("no finite result for these arguments: the computation overflowed double "
                                   "precision");
        // A zero reached through a negative factor is still zero: print it as "0", not "-0".
        if (result == 0.0) result = 0.0;
        if (!line.empty()) line += ' ';
        line += as_text(result, precision);
    }
    return line;
}

// Whole-number arguments reach the computations as exact doubles.
int as_count(double value) { return static_cast<int>(value); }

// A level given as a percentage, 95 for 0.95.
std::string percentage_hint(double value) {
    // Both ends are left out. For 100 the advice would be to write 1, which the level's rule
    // refuses as well. A value such as 95 gives "; for 95 % write 0.95".
    if (!(value > 1 && value < 100)) return "";
    return "; for " + as_text(value, 15) + " % write " + as_text(value / 100, 15);
}

argument_rule level_rule() {
    argument_rule rule = real_number("--level", number_limit{0.0, false}, number_limit{1.0, false});
    // real_number uses the label as the symbol too, which would make the requirement read "0 <
    // --level < 1"; with L it reads "0 < L < 1".
    rule.symbol = "L";
    rule.hint = percentage_hint;
    return rule;
}

// The model's run parameters from the calculator's arguments, judged by the
// simulator's own rules; a refusal is the simulator's line.
run_parameters model_parameters(const std::vector<double>& values) {
    run_parameters p;
    // Entry i names the parameter that receives values[i], so this order must match
    // model_arguments(). Nothing else ties the two lists together, and swapping entries in one of
    // them would silently assign numbers to the wrong parameters.
    const parameter_id ids[] = {parameter_id::initial_window,    parameter_id::truncation_number,
                                parameter_id::max_attempt,       parameter_id::num_users,
                                parameter_id::num_request_slots, parameter_id::num_data_slots,
                                parameter_id::buffer_size,       parameter_id::arrival_rate};
    // Each value is assigned and judged before the next one, so the first refused argument in
    // command-line order is the one reported, and a check sees only the arguments up to its own.
    // When the two optional values are left out, the loop ends after six and their fields keep the
    // defaults of run_parameters.
    for (std::size_t i = 0; i < values.size(); ++i) {
        assign(p, parameter_row(ids[i]), values[i]);
        if (const std::optional<refusal> refused = check_argument(ids[i], p))
            throw argument_refused(refusal_line(*refused));
    }
    return p;
}

// flags[0] is --json, the only flag of this calculation. The precision reaches only the plain
// lines. The output does not pass through results_line, so a figure without a value does not lead
// to exit status 3. A refusal thrown by model_parameters passes through here to calculate.
std::string model_output(const calculation_input& in) {
    const model_prediction prediction = predict(model_parameters(in.values));
    return in.flags[0] ? model_json(prediction) : model_lines(prediction, in.precision);
}

// The last two entries are the ones that optional_arguments = 2 lets the user leave out, so they
// must stay at the end. INT_MAX as the upper limit keeps a value within int; the check in
// model_parameters may still refuse a value that passes here.
std::vector<positional_argument> model_arguments() {
    return {{whole_number("W_0", 1, INT_MAX), "initial window, request slots"},
            {whole_number("r", 0, 30), "truncation number"},
            {whole_number("R", 1, INT_MAX), "maximum attempts (100 or more: no limit)"},
            {whole_number("N", 1, largest_model_users), "number of users"},
            {whole_number("m", 1, INT_MAX), "request slots per frame"},
            {whole_number("k", 1, INT_MAX), "data slots per frame"},
            {whole_number("buffer_size", 1, INT_MAX), "packets per user, head packet included"},
            {real_number("arrival_rate", number_limit{0.0, false}), "packets per second per user"}};
}

// Each row becomes a subcommand, and its lambda reads values, options and flags by their position
// in that row, so reordering a row's lists means changing the indices in its lambda. The names are
// listed once more by hand in no_calculation_line, which needs an update when a row is added or
// renamed.
std::vector<calculation> calculations() {
    const number_limit zero_included{0.0, true};
    const number_limit zero_excluded{0.0, false};
    const number_limit one_excluded{1.0, false};
    const number_limit one_included{1.0, true};

    // Six separate arguments instead of one repeating one, because the computation takes exactly
    // six: a missing sample is named by its own label, such as x4, and a seventh is refused as
    // unexpected. calculate_confidence_interval receives only a pointer, so this list is what
    // fixes the number of samples.
    std::vector<positional_argument> samples;
    const char* const ordinals[] = {"first", "second", "third", "fourth", "fifth", "sixth"};
    for (int i = 0; i < 6; ++i)
        samples.push_back({real_number("x" + std::to_string(i + 1)), std::string(ordinals[i]) + " sample"});

    return {
        {"erlang-b", "Erlang B blocking probability of A erlangs offered to n servers",
         "The share of calls lost when A erlangs of Poisson traffic are offered to n servers with no waiting room.",
         {{real_number("A", zero_included), "offered traffic in erlangs"},
          {whole_number("n", 0, largest_count), "number of servers"}},
         [](const calculation_input& in) {
             return results_line({Erlang_B(in.values[0], as_count(in.values[1]))}, in.precision);
         }},
        {"engset", "Engset blocking probability of S sources on n servers",
         "The share of call attempts lost when S sources, each offering a erlangs while idle, share n servers with "
         "no waiting room. With S <= n nothing is lost.",
         {{real_number("a", zero_included), "offered traffic per idle source, in erlangs"},
          {whole_number("S", 1, largest_count), "number of sources"},
          {whole_number("n", 0, largest_count), "number of servers"}},
         [](const calculation_input& in) {
             const auto& v = in.values;
             return results_line({Engset_blocking(v[0], as_count(v[1]), as_count(v[2]))}, in.precision);
         }},
        {"erlang-b-traffic", "Offered traffic at which n servers block with Erlang B probability B",
         "The traffic in erlangs, by a fixed-point iteration from 1 erlang that stops once successive estimates "
         "differ by at most 0.0001 relative. The estimate lies slightly below the exact traffic, the more so as n "
         "grows, and well below it when B is close to 1; check it with erlang-b, or ask for --exact.",
         {{whole_number("n", 1, largest_count), "number of servers"},
          {real_number("B", zero_excluded, one_excluded), "target blocking probability"}},
         [](const calculation_input& in) {
             const int n = as_count(in.values[0]);
             const double B = in.values[1];
             return results_line({in.flags[0] ? exact_Erlang_B_traffic(n, B) : Erlang_B_traffic(n, B)}, in.precision);
         },
         {},
         {{"--exact", "the traffic by root finding on Erlang B, to full precision, instead of the iteration"}}},
        {"erlang-b-servers", "Fewest servers that carry A erlangs with Erlang B blocking at most B",
         "The smallest n for which the Erlang B blocking of A erlangs on n servers is at most B. B = 0 is refused: "
         "no finite number of servers reaches it for A > 0.",
         {{real_number("A", zero_included, number_limit{largest_traffic_for_server_search, true}),
           "offered traffic in erlangs"},
          {real_number("B", zero_excluded, one_included), "largest acceptable blocking probability"}},
         [](const calculation_input& in) { return std::to_string(inverse_Erlang_B(in.values[0], in.values[1])); }},
        {"ci", "Mean of six samples and its confidence interval",
         "Prints the mean, the lower bound and the upper bound of the interval mean -/+ 2.57 s / sqrt(6), where s "
         "is the sample standard deviation with divisor 5.",
         samples,
         [](const calculation_input& in) {
             // The three places hold the mean, the lower bound and the upper bound, in the order
             // in which they are printed.
             double interval[3];
             calculate_confidence_interval(in.values.data(), interval);
             return results_line({interval[0], interval[1], interval[2]}, in.precision);
         }},
        {"t-interval", "Mean of two or more samples and its Student t confidence interval",
         "Prints the mean, the lower bound and the upper bound of the interval mean -/+ t s / sqrt(n), where s is "
         "the sample standard deviation (divisor n - 1) and t the 1 - (1 - L) / 2 quantile of Student's t with "
         "n - 1 degrees of freedom, L the confidence level.",
         {{real_number("x"), "a sample"}},
         [](const calculation_input& in) {
             double interval[3];
             // least_repeats is 2 in this row, so at least two samples arrive here and the n - 1
             // degrees of freedom are at least 1. options[0] is the level, already checked to lie
             // strictly between 0 and 1.
             t_interval(in.values.data(), static_cast<int>(in.values.size()), in.options[0], interval);
             return results_line({interval[0], interval[1], interval[2]}, in.precision);
         },
         {{level_rule(), "0.95", "confidence level"}},
         {},
         2},
        {"model", "The analytic model's prediction of the report's figures",
         "A fixed-point model of contention, backoff and blocking that decouples the users. Without buffer_size "
         "and arrival_rate the users are saturated; with them the output says whether the offered load saturates "
         "them. Each figure follows the report's label; \"no model\" marks a figure the model does not cover.",
         model_arguments(),
         model_output,
         {},
         {{"--json", "one JSON object instead of one line per figure"}},
         0,
         2},
    };
}

// Lists the positionals of a usage line as "A n": every one is required,
// which the calculator checks itself to name the missing one.
class calculator_formatter : public CLI::Formatter {
public:
    std::string make_option_usage(const CLI::Option* option) const override { return option->get_name(); }
};

// One subcommand wired to the command-line parser, with the texts it collects.
struct subcommand {
    // Points into the table that run_calculator holds and does not own it; the table must outlive
    // this record.
    const calculation* what;
    // Owned by the main CLI::App, which keeps its subcommands alive; this is only a handle for
    // asking what was parsed.
    CLI::App* parser = nullptr;
    std::vector<std::string> texts;         // one per argument that does not repeat
    std::vector<std::string> repeated;      // the repeating last argument's texts
    std::vector<std::string> option_texts;  // one per valued option
    std::deque<bool> flags;                 // one per flag; a deque keeps each where the parser points
};

// Counts the optional arguments too, but not a repeating last one: 8 for model, 6 for ci and 0 for
// t-interval.
std::size_t single_arguments(const calculation& what) {
    return what.least_repeats > 0 ? what.arguments.size() - 1 : what.arguments.size();
}

// The repeating argument's rule as the user sees its n-th text (from 1): x1, x2, ...
argument_rule repeated_rule(const calculation& what, std::size_t n) {
    // Works on a copy, so the table's label stays "x" while messages say x1, x2 and so on. The
    // symbol is not numbered.
    argument_rule rule = what.arguments.back().rule;
    rule.label += std::to_string(n);
    return rule;
}

// Builds the line from the table alone. Examples are "resmac-calc model [--json] W_0 r R N m k
// [buffer_size arrival_rate]" and "resmac-calc t-interval [--level L] x1 x2 ...".
std::string usage_line(const calculation& what) {
    std::string line = std::string(program_name) + " " + what.name;
    for (const valued_option& option : what.options) line += " [" + option.rule.label + " " + option.rule.symbol + "]";
    for (const flag_option& flag : what.flags) line += " [" + flag.name + "]";
    // The subtraction is unsigned, so a row must not declare more optional arguments than it has
    // single ones; the result would wrap to a huge count.
    const std::size_t required = single_arguments(what) - what.optional_arguments;
    for (std::size_t i = 0; i < required; ++i) line += " " + what.arguments[i].rule.label;
    if (what.optional_arguments > 0) {
        line += " [";
        for (std::size_t i = required; i < single_arguments(what); ++i)
            line += (i == required ? "" : " ") + what.arguments[i].rule.label;
        line += "]";
    }
    if (what.least_repeats > 0) {
        for (std::size_t n = 1; n <= what.least_repeats; ++n) line += " " + repeated_rule(what, n).label;
        line += " ...";
    }
    return line;
}

// A missing n of erlang-b gives "missing argument n (number of servers); usage: resmac-calc
// erlang-b A n".
[[noreturn]] void refuse_missing(const calculation& what, const std::string& label, const std::string& meaning) {
    throw argument_refused("missing argument " + label + " (" + meaning + "); usage: " + usage_line(what));
}

bool given(const subcommand& command, std::size_t i) {
    // Asks the parser instead of looking at the stored text, since the count tells directly
    // whether the argument was on the command line.
    return command.parser->get_option(command.what->arguments[i].rule.label)->count() > 0;
}

// The arguments given: all, or all but the optional ones.
std::size_t given_arguments(const subcommand& command) {
    // The optional arguments come as a group: one of them given makes all of them required. With
    // seven numbers after model, buffer_size is present, so the count is 8 and read_arguments then
    // reports arrival_rate as missing. With six numbers the count is 6 and neither is asked for.
    const calculation& what = *command.what;
    const std::size_t required = single_arguments(what) - what.optional_arguments;
    bool any_optional = false;
    for (std::size_t i = required; i < single_arguments(what); ++i) any_optional = any_optional || given(command, i);
    return any_optional ? single_arguments(what) : required;
}

// Looks for missing arguments first and reads numbers only afterwards, so an incomplete command
// line is reported as such even if one of its numbers is malformed too. The single arguments come
// first in the result and the repeated ones follow, in the order typed.
std::vector<double> read_arguments(const subcommand& command) {
    const calculation& what = *command.what;
    const std::size_t count = given_arguments(command);
    for (std::size_t i = 0; i < count; ++i) {
        const positional_argument& argument = what.arguments[i];
        if (!given(command, i)) refuse_missing(what, argument.rule.label, argument.meaning);
    }
    // With one sample for t-interval, size() + 1 is 2, so the message names x2, the first sample
    // that is absent.
    if (what.least_repeats > 0 && command.repeated.size() < what.least_repeats)
        refuse_missing(what, repeated_rule(what, command.repeated.size() + 1).label, what.arguments.back().meaning);
    std::vector<double> values;
    for (std::size_t i = 0; i < count; ++i)
        values.push_back(read_argument(what.arguments[i].rule, command.texts[i]));
    for (std::size_t i = 0; i < command.repeated.size(); ++i)
        values.push_back(read_argument(repeated_rule(what, i + 1), command.repeated[i]));
    return values;
}

// An option that was not typed still holds its default text, so the result has one value per
// listed option and computations can index it without a check.
std::vector<double> read_options(const subcommand& command) {
    std::vector<double> values;
    for (std::size_t i = 0; i < command.what->options.size(); ++i)
        values.push_back(read_argument(command.what->options[i].rule, command.option_texts[i]));
    return values;
}

argument_rule precision_rule() {
    // Seventeen significant digits are enough to tell any two doubles apart. The same rule checks
    // the typed value and words the help text.
    return {"--precision", "P", number_kind::whole, number_limit{1, true}, number_limit{17, true}};
}

std::string precision_help() { return "significant digits of the results (default 6): " + requirement(precision_rule()); }

const char* const exit_status_help =
    "Exit status: 0 with the result on standard output; 2 when the command line is refused (one line on "
    "standard error, nothing computed); 3 when the arguments are accepted but the result is not a finite "
    "number in double precision.";

// The parser of the whole command line and the texts it collects.
struct command_line {
    // The parser keeps references to precision_text and to the texts inside commands, so the
    // object has to stay where it was built. CLI::App can be neither copied nor moved, which rules
    // out relocating it by accident.
    explicit command_line(const std::string& description) : app(description, program_name) {}
    CLI::App app;
    std::string precision_text = "6";
    std::vector<subcommand> commands;
};

// Must run before add_subcommands: a subcommand copies settings such as the formatter, fallthrough
// and allow_extras from its parent when it is created, and later changes to the parent would not
// reach it.
void describe_tool(command_line& line) {
    CLI::App& app = line.app;
    app.formatter(std::make_shared<calculator_formatter>());  // before the subcommands, which inherit it
    // A minimum of zero lets a line without a subcommand through the parser, so that
    // no_calculation_line can word the refusal and list the choices.
    app.require_subcommand(0, 1);
    app.fallthrough();   // --precision may also follow the subcommand
    app.allow_extras();  // unexpected arguments are named afterwards, in command-line order
    app.footer(std::string("Run ") + program_name + " SUBCOMMAND --help for the meaning and range of its " +
               "arguments.\nExample: " + program_name + " erlang-b 10 10 prints 0.214582.\n" + exit_status_help);
    app.add_option("--precision", line.precision_text, precision_help())->type_name("P");
    app.set_version_flag("--version", version_line(program_name), "print the version and the build's git commit");
}

// Registers storage only: the parser writes into the strings and flags of each record, and every
// container is brought to its final size before the parser gets a reference into it. Keep that
// order when adding another kind of argument.
void add_subcommands(command_line& line, const std::vector<calculation>& all) {
    line.commands.resize(all.size());  // no reallocation once the parser points into the texts
    for (std::size_t c = 0; c < all.size(); ++c) {
        subcommand& command = line.commands[c];
        command.what = &all[c];
        command.parser = line.app.add_subcommand(all[c].name, all[c].summary);
        command.parser->footer(all[c].details + "\nOption: --precision P, " + precision_help() + ".\n" +
                               exit_status_help);
        const calculation& what = all[c];
        command.texts.resize(single_arguments(what));
        for (std::size_t i = 0; i < single_arguments(what); ++i) {
            const positional_argument& argument = what.arguments[i];
            // Not marked as required to the parser: read_arguments finds a missing argument itself
            // and names it together with its meaning and the usage line.
            command.parser
                ->add_option(argument.rule.label, command.texts[i], argument.meaning + ": " + requirement(argument.rule))
                ->type_name("");
        }
        if (what.least_repeats > 0) {
            const positional_argument& argument = what.arguments.back();
            // Bound to a vector, so this one positional takes a whole run of values. The minimum
            // number is only stated in the help here; read_arguments enforces it.
            command.parser
                ->add_option(argument.rule.label, command.repeated,
                             argument.meaning + ", given " + std::to_string(what.least_repeats) +
                                 " times or more: " + requirement(argument.rule))
                ->type_name("");
        }
        command.option_texts.resize(what.options.size());
        for (std::size_t i = 0; i < what.options.size(); ++i) {
            const valued_option& option = what.options[i];
            // The default goes in before parsing, and the parser overwrites it only when the
            // option is typed.
            command.option_texts[i] = option.default_text;
            command.parser
                ->add_option(option.rule.label, command.option_texts[i],
                             option.meaning + " (default " + option.default_text + "): " + requirement(option.rule))
                ->type_name(option.rule.symbol);
        }
        command.flags.resize(what.flags.size());
        for (std::size_t i = 0; i < what.flags.size(); ++i)
            command.parser->add_flag(what.flags[i].name, command.flags[i], what.flags[i].meaning);
    }
}

const subcommand* chosen_subcommand(const command_line& line) {
    // The parser accepts at most one subcommand, so the first parsed one is the only one. Null
    // means that none was named.
    for (const subcommand& command : line.commands)
        if (command.parser->parsed()) return &command;
    return nullptr;
}

// Why a command line that names no calculation is refused.
std::string no_calculation_line(const std::vector<std::string>& unexpected) {
    const std::string choices = "erlang-b, engset, erlang-b-traffic, erlang-b-servers, ci, t-interval or model (see " +
                                std::string(program_name) + " --help)";
    if (unexpected.empty()) return "a subcommand is required: " + choices;
    // rfind with position 0 can match only at the start, so this tests for a leading dash. "--foo"
    // is called an unexpected argument, while "foo" is called an unknown subcommand and gets the
    // list of choices.
    if (unexpected.front().rfind('-', 0) == 0) return "unexpected argument \"" + unexpected.front() + "\"";
    return "unknown subcommand \"" + unexpected.front() + "\", expected " + choices;
}

// The refusal shows the arguments it names as typed, but with their control
// characters escaped, so that it stays one line.
int refuse(std::ostream& err, const std::string& line) {
    err << program_name << ": " << escaped_control_characters(line) << std::endl;
    return calculator_refused;
}

// Reads every argument of the chosen calculation before it runs, then runs it.
int calculate(const subcommand& chosen, const std::string& precision_text, std::ostream& out, std::ostream& err) {
    const std::string& name = chosen.what->name;
    calculation_input input;
    try {
        // The precision is read first, so a bad --precision is reported ahead of any fault in the
        // calculation's own arguments.
        input.precision = as_count(read_argument(precision_rule(), precision_text));
        input.values = read_arguments(chosen);
        input.options = read_options(chosen);
    } catch (const argument_refused& refusal) {
        return refuse(err, name + ": " + refusal.what());
    }
    input.flags.assign(chosen.flags.begin(), chosen.flags.end());
    try {
        // The computation finishes before its text is handed to the stream, so when it throws,
        // nothing has been written to out. argument_refused can still arise here, because the
        // model judges its parameters inside its computation.
        out << chosen.what->compute(input) << std::endl;
    } catch (const argument_refused& refusal) {
        return refuse(err, name + ": " + refusal.what());
    } catch (const no_finite_result& failure) {
        err << program_name << ": " << name << ": " << failure.what() << std::endl;
        return calculator_no_finite_result;
    }
    return calculator_success;
}

}  // namespace

int run_calculator(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
    // Declared before the command line so that it is destroyed after it; the subcommand records
    // point into this table.
    const std::vector<calculation> all = calculations();
    command_line line{"A teletraffic calculator: Erlang B and Engset blocking, the traffic and the number of "
                      "servers for a given Erlang B blocking, a confidence interval over six samples, a Student t "
                      "interval over any number, and the analytic model of the simulated protocol. Each "
                      "subcommand prints its result alone on standard output."};
    describe_tool(line);
    add_subcommands(line, all);

    try {
        // The help and version requests are thrown as types derived from ParseError, so their
        // handlers must stand before the general one. Otherwise asking for help would be answered
        // with a refusal and status 2.
        line.app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        out << line.app.help() << std::flush;  // the chosen subcommand's help, if one was named
        return calculator_success;
    } catch (const CLI::CallForVersion&) {
        out << version_line(program_name) << std::endl;
        return calculator_success;
    } catch (const CLI::ParseError& error) {
        return refuse(err, std::string(error.what()) + " (see " + program_name + " --help)");
    }

    const subcommand* chosen = chosen_subcommand(line);
    // What a subcommand cannot place falls through to the main parser and is collected there.
    // "erlang-b 10 10 5" is therefore refused for the "5" below, before any of its numbers is
    // read.
    const std::vector<std::string> unexpected = line.app.remaining();
    if (chosen == nullptr) return refuse(err, no_calculation_line(unexpected));
    if (!unexpected.empty())
        return refuse(err, chosen->what->name + ": unexpected argument \"" + unexpected.front() +
                               "\"; usage: " + usage_line(*chosen->what));
    return calculate(*chosen, line.precision_text, out, err);
}

}  // namespace resmac
