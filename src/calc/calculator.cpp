#include "calc/calculator.hpp"

#include <CLI/CLI.hpp>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <iomanip>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "calc/argument_rules.hpp"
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

class no_finite_result : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct positional_argument {
    argument_rule rule;
    std::string meaning;
};

using computation = std::function<std::string(const std::vector<double>& values, int precision)>;

struct calculation {
    std::string name;
    std::string summary;  // one line, for the list of subcommands
    std::string details;  // the subcommand's own help tells more
    std::vector<positional_argument> arguments;
    computation compute;
};

std::string as_text(double value, int precision) {
    std::ostringstream text;
    text << std::setprecision(precision) << value;
    return text.str();
}

// The results on one line, separated by single blanks.
std::string results_line(std::initializer_list<double> results, int precision) {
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

std::vector<calculation> calculations() {
    const number_limit zero_included{0.0, true};
    const number_limit zero_excluded{0.0, false};
    const number_limit one_excluded{1.0, false};
    const number_limit one_included{1.0, true};

    std::vector<positional_argument> samples;
    const char* const ordinals[] = {"first", "second", "third", "fourth", "fifth", "sixth"};
    for (int i = 0; i < 6; ++i)
        samples.push_back({real_number("x" + std::to_string(i + 1)), std::string(ordinals[i]) + " sample"});

    return {
        {"erlang-b", "Erlang B blocking probability of A erlangs offered to n servers",
         "The share of calls lost when A erlangs of Poisson traffic are offered to n servers with no waiting room.",
         {{real_number("A", zero_included), "offered traffic in erlangs"},
          {whole_number("n", 0, largest_count), "number of servers"}},
         [](const std::vector<double>& v, int precision) {
             return results_line({Erlang_B(v[0], as_count(v[1]))}, precision);
         }},
        {"engset", "Engset blocking probability of S sources on n servers",
         "The share of call attempts lost when S sources, each offering a erlangs while idle, share n servers with "
         "no waiting room. With S <= n nothing is lost.",
         {{real_number("a", zero_included), "offered traffic per idle source, in erlangs"},
          {whole_number("S", 1, largest_count), "number of sources"},
          {whole_number("n", 0, largest_count), "number of servers"}},
         [](const std::vector<double>& v, int precision) {
             return results_line({Engset_blocking(v[0], as_count(v[1]), as_count(v[2]))}, precision);
         }},
        {"erlang-b-traffic", "Offered traffic at which n servers block with Erlang B probability B",
         "The traffic in erlangs, by a fixed-point iteration from 1 erlang that stops once successive estimates "
         "differ by at most 0.0001 relative. The estimate lies slightly below the exact traffic, the more so as n "
         "grows, and well below it when B is close to 1; check it with erlang-b.",
         {{whole_number("n", 1, largest_count), "number of servers"},
          {real_number("B", zero_excluded, one_excluded), "target blocking probability"}},
         [](const std::vector<double>& v, int precision) {
             return results_line({Erlang_B_traffic(as_count(v[0]), v[1])}, precision);
         }},
        {"erlang-b-servers", "Fewest servers that carry A erlangs with Erlang B blocking at most B",
         "The smallest n for which the Erlang B blocking of A erlangs on n servers is at most B. B = 0 is refused: "
         "no finite number of servers reaches it for A > 0.",
         {{real_number("A", zero_included, number_limit{largest_traffic_for_server_search, true}),
           "offered traffic in erlangs"},
          {real_number("B", zero_excluded, one_included), "largest acceptable blocking probability"}},
         [](const std::vector<double>& v, int) { return std::to_string(inverse_Erlang_B(v[0], v[1])); }},
        {"ci", "Mean of six samples and its confidence interval",
         "Prints the mean, the lower bound and the upper bound of the interval mean -/+ 2.57 s / sqrt(6), where s "
         "is the sample standard deviation with divisor 5.",
         samples,
         [](const std::vector<double>& v, int precision) {
             double interval[3];
             calculate_confidence_interval(v.data(), interval);
             return results_line({interval[0], interval[1], interval[2]}, precision);
         }},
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
    const calculation* what;
    CLI::App* parser = nullptr;
    std::vector<std::string> texts;
};

std::string usage_line(const calculation& what) {
    std::string line = std::string(program_name) + " " + what.name;
    for (const positional_argument& argument : what.arguments) line += " " + argument.rule.label;
    return line;
}

std::vector<double> read_arguments(const subcommand& command) {
    const calculation& what = *command.what;
    for (std::size_t i = 0; i < what.arguments.size(); ++i) {
        const positional_argument& argument = what.arguments[i];
        if (command.parser->get_option(argument.rule.label)->count() == 0)
            throw argument_refused("missing argument " + argument.rule.label + " (" + argument.meaning +
                                   "); usage: " + usage_line(what));
    }
    std::vector<double> values;
    for (std::size_t i = 0; i < what.arguments.size(); ++i)
        values.push_back(read_argument(what.arguments[i].rule, command.texts[i]));
    return values;
}

argument_rule precision_rule() {
    return {"--precision", "P", number_kind::whole, number_limit{1, true}, number_limit{17, true}};
}

std::string precision_help() { return "significant digits of the results (default 6): " + requirement(precision_rule()); }

const char* const exit_status_help =
    "Exit status: 0 with the result on standard output; 2 when the command line is refused (one line on "
    "standard error, nothing computed); 3 when the arguments are accepted but the result is not a finite "
    "number in double precision.";

// The parser of the whole command line and the texts it collects.
struct command_line {
    explicit command_line(const std::string& description) : app(description, program_name) {}
    CLI::App app;
    std::string precision_text = "6";
    std::vector<subcommand> commands;
};

void describe_tool(command_line& line) {
    CLI::App& app = line.app;
    app.formatter(std::make_shared<calculator_formatter>());  // before the subcommands, which inherit it
    app.require_subcommand(0, 1);
    app.fallthrough();   // --precision may also follow the subcommand
    app.allow_extras();  // unexpected arguments are named afterwards, in command-line order
    app.footer(std::string("Run ") + program_name + " SUBCOMMAND --help for the meaning and range of its " +
               "arguments.\nExample: " + program_name + " erlang-b 10 10 prints 0.214582.\n" + exit_status_help);
    app.add_option("--precision", line.precision_text, precision_help())->type_name("P");
    app.set_version_flag("--version", version_line(program_name), "print the version and the build's git commit");
}

void add_subcommands(command_line& line, const std::vector<calculation>& all) {
    line.commands.resize(all.size());  // no reallocation once the parser points into the texts
    for (std::size_t c = 0; c < all.size(); ++c) {
        subcommand& command = line.commands[c];
        command.what = &all[c];
        command.parser = line.app.add_subcommand(all[c].name, all[c].summary);
        command.parser->footer(all[c].details + "\nOption: --precision P, " + precision_help() + ".\n" +
                               exit_status_help);
        command.texts.resize(all[c].arguments.size());
        for (std::size_t i = 0; i < all[c].arguments.size(); ++i) {
            const positional_argument& argument = all[c].arguments[i];
            command.parser
                ->add_option(argument.rule.label, command.texts[i], argument.meaning + ": " + requirement(argument.rule))
                ->type_name("");
        }
    }
}

const subcommand* chosen_subcommand(const command_line& line) {
    for (const subcommand& command : line.commands)
        if (command.parser->parsed()) return &command;
    return nullptr;
}

// Why a command line that names no calculation is refused.
std::string no_calculation_line(const std::vector<std::string>& unexpected) {
    const std::string choices = "erlang-b, engset, erlang-b-traffic, erlang-b-servers or ci (see " +
                                std::string(program_name) + " --help)";
    if (unexpected.empty()) return "a subcommand is required: " + choices;
    if (unexpected.front().rfind('-', 0) == 0) return "unexpected argument \"" + unexpected.front() + "\"";
    return "unknown subcommand \"" + unexpected.front() + "\", expected " + choices;
}

int refuse(std::ostream& err, const std::string& line) {
    err << program_name << ": " << line << std::endl;
    return calculator_refused;
}

// Reads every argument of the chosen calculation before it runs, then runs it.
int calculate(const subcommand& chosen, const std::string& precision_text, std::ostream& out, std::ostream& err) {
    const std::string& name = chosen.what->name;
    int precision = 0;
    std::vector<double> values;
    try {
        precision = as_count(read_argument(precision_rule(), precision_text));
        values = read_arguments(chosen);
    } catch (const argument_refused& refusal) {
        return refuse(err, name + ": " + refusal.what());
    }
    try {
        out << chosen.what->compute(values, precision) << std::endl;
    } catch (const no_finite_result& failure) {
        err << program_name << ": " << name << ": " << failure.what() << std::endl;
        return calculator_no_finite_result;
    }
    return calculator_success;
}

}  // namespace

int run_calculator(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
    const std::vector<calculation> all = calculations();
    command_line line{"A teletraffic calculator: Erlang B and Engset blocking, the traffic and the number of "
                      "servers for a given Erlang B blocking, and a confidence interval over six samples. Each "
                      "subcommand prints its result alone on standard output."};
    describe_tool(line);
    add_subcommands(line, all);

    try {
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
    const std::vector<std::string> unexpected = line.app.remaining();
    if (chosen == nullptr) return refuse(err, no_calculation_line(unexpected));
    if (!unexpected.empty())
        return refuse(err, chosen->what->name + ": unexpected argument \"" + unexpected.front() +
                               "\"; usage: " + usage_line(*chosen->what));
    return calculate(*chosen, line.precision_text, out, err);
}

}  // namespace resmac
