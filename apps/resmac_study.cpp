#include <CLI/CLI.hpp>

#include <iostream>

#include "console/standard_output.hpp"
#include "study/commands/subcommands.hpp"
#include "version/version_line.hpp"

// Each subcommand's file in src/study/commands adds its options and its body;
// main parses the command line and runs the body of the subcommand it names.
int main(int argc, char** argv) {
    resmac::let_writes_beyond_file_size_limit_fail();
    CLI::App app{"resmac-study: sweeps of resmac runs with replications, kept in SQLite, summarised and plotted"};
    app.require_subcommand(1);
    app.set_version_flag("--version", resmac::version_line("resmac-study"));
    resmac::study::chosen_command chosen;
    resmac::study::add_subcommands(app, chosen);
    int exit_status = 0;
    try {
        app.parse(argc, argv);
        exit_status = chosen();
    } catch (const CLI::ParseError& error) {
        if (const auto unknown = resmac::study::unknown_subcommand(app, argc, argv)) {
            // The same status and second line as CLI11's refusal, which only says a subcommand is required.
            std::cerr << *unknown << "\nRun with --help for more information.\n";
            exit_status = static_cast<int>(CLI::ExitCodes::RequiredError);
        } else {
            exit_status = app.exit(error);
        }
    }
    return resmac::finish_standard_output("resmac-study", exit_status);
}
