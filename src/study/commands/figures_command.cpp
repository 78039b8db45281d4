/*
 * Prints the figures and then the distributions as two aligned lists, reading no study or
 * database. Each list is walked twice, first to find its longest name and then to print with that
 * column width.
 */
#include "study/commands/figures_command.hpp"

#include <algorithm>
#include <iomanip>
#include <iostream>
#include <string>

#include <CLI/CLI.hpp>

#include "study/reports/summary.hpp"
#include "text/figure_labels.hpp"

namespace resmac::study {

int list_figures(std::ostream& out) {
    std::size_t width = 0;
    for (const figure_info& info : figure_table()) width = std::max(width, info.name.size());
    for (const figure_info& info : figure_table()) {
        // A width set by setw holds for the next item only, so each padded column sets its own.
        out << std::left << std::setw(static_cast<int>(width)) << info.name << "  " << std::setw(6)
            << (info.unit.empty() ? "-" : info.unit) << "  " << figure_caption(info.id) << "\n";
    }
    out << "\ndistributions (by index):\n";
    width = 0;
    for (const distribution_info& info : distribution_table) width = std::max(width, info.name.size());
    for (const distribution_info& info : distribution_table) {
        // An index `x` shows as `reattempt, x` when the distribution is per reattempt, else as
        // `x`.
        const std::string index = info.per_reattempt ? "reattempt, " + std::string(info.index) : std::string(info.index);
        out << std::left << std::setw(static_cast<int>(width)) << info.name << "  " << std::setw(17)
            << (index.empty() ? "-" : index) << "  " << info.label << "\n";
    }
    // Left alignment would otherwise stay on the caller's stream.
    out << std::right;
    return 0;
}

void add_figures_subcommand(CLI::App& program, chosen_command& chosen) {
    CLI::App* command = program.add_subcommand("figures", "list the figure names with label and unit");
    command->callback([&chosen] { chosen = [] { return list_figures(std::cout); }; });
}

}  // namespace resmac::study
