#pragma once

#include <exception>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "study/study_location.hpp"

namespace CLI {
class App;
}

// What the subcommands of resmac-study share: how each adds itself to the
// program, the study argument, and the error and name handling of their bodies.
namespace resmac::study {

// The body of the subcommand the command line chose, run once the whole line
// is parsed; it returns the exit status.
using chosen_command = std::function<int()>;

// Each subcommand's file has one function that adds the subcommand to the
// program, with its options and help, and makes `chosen` its body when the
// command line names it.
using subcommand_adder = void (*)(CLI::App& program, chosen_command& chosen);

// The study file and --db, as most subcommands take them.
void add_study_location(CLI::App& command, study_location& location);

// Runs a command body, turning any error into its one line on `err` and status 1.
template <typename Body>
int guarded(std::ostream& err, Body body) {
    try {
        return body();
    } catch (const std::exception& error) {
        err << error.what() << std::endl;
        return 1;
    }
}

// The figure or distribution of that name; a study_error naming `option`
// and pointing to `resmac-study figures` when there is none.
figure figure_named(const std::string& name, const char* option);

// Every figure, in the table's order.
std::vector<figure> every_figure();

struct runner_outcome;
// Names on `err` each run of this invocation that could not be started, and
// says how many failed or were not started; returns 1 when any did, else 0.
int report_shortfalls(const runner_outcome& outcome, std::ostream& err);

}  // namespace resmac::study
