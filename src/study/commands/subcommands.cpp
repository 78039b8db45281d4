/*
 * Puts all subcommands on the program and finds words for a first argument that matches none of
 * them. `add_subcommands` passes the same `chosen` to each adder in the table, so the body picked
 * at parsing ends up in one place. `unknown_subcommand` compares with what the program holds by
 * then, so it is of use only after the subcommands have been added.
 */
#include "study/commands/subcommands.hpp"

#include <CLI/CLI.hpp>

#include "console/closest_name.hpp"

#include "study/commands/compare_command.hpp"
#include "study/commands/export_command.hpp"
#include "study/commands/figures_command.hpp"
#include "study/commands/jobs_command.hpp"
#include "study/commands/merge_command.hpp"
#include "study/commands/plot_command.hpp"
#include "study/commands/run_command.hpp"
#include "study/commands/slurm_command.hpp"
#include "study/commands/status_command.hpp"
#include "study/commands/summary_command.hpp"
#include "study/commands/warmup_command.hpp"

namespace resmac::study {

// A new subcommand is a file of its own and one line here.
constexpr subcommand_adder subcommand_table[] = {
    add_run_subcommand,
    add_status_subcommand,
    add_jobs_subcommand,
    add_slurm_subcommand,
    add_merge_subcommand,
    add_summary_subcommand,
    add_warmup_subcommand,
    add_export_subcommand,
    add_plot_subcommand,
    add_compare_subcommand,
    add_figures_subcommand,
};

void add_subcommands(CLI::App& program, chosen_command& chosen) {
    for (const subcommand_adder add : subcommand_table) add(program, chosen);
}

std::optional<std::string> unknown_subcommand(const CLI::App& program, int argc, const char* const* argv) {
    // No argument, an option such as "--help" or an empty word is not judged here. The count is
    // tested first, because `argv[1]` may be read as text only when it was given.
    if (argc < 2 || argv[1][0] == '-' || argv[1][0] == '\0') return std::nullopt;
    const std::string given = argv[1];
    std::vector<std::string> names;
    // The empty filter makes CLI11 return all subcommands; called without an argument, it would
    // return only those already parsed.
    for (const CLI::App* subcommand : program.get_subcommands({})) {
        if (subcommand->get_name() == given) return std::nullopt;
        names.push_back(subcommand->get_name());
    }
    std::string line = "unknown subcommand '" + given + "'";
    // When no name is close enough, the line ends after the quoted word.
    if (const auto meant = closest_name(given, names)) line += "; did you mean '" + *meant + "'?";
    return line;
}

}  // namespace resmac::study
