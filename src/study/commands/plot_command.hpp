#pragma once

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "study/commands/command_support.hpp"

namespace resmac::study {

// `plot`: a figure against a swept parameter, a figure or the offered load,
// drawn by gnuplot, with its caption in a file beside it.
struct plot_command {
    study_location location;
    std::string x;
    std::string y;
    std::optional<std::string> by;
    std::vector<std::string> where;  // NAME=VALUE
    std::filesystem::path output;
    bool no_title = false;
    bool log_x = false;
    bool log_y = false;
    std::optional<std::string> size;                   // W,H
    std::string font;                                  // "Name,points"
    std::optional<std::filesystem::path> keep_script;  // where to keep the gnuplot script
    bool model = false;                                // the analytic model as a line beside the points
    std::optional<std::string> key;                    // where the key goes
    std::optional<std::string> x_range;                // LOW:HIGH
    std::optional<std::string> y_range;
    std::optional<std::string> x_label;
    std::optional<std::string> y_label;
    std::optional<std::string> series;                 // a series figure: one point's averaged series over time
};

int draw_plot(const plot_command& command, std::ostream& out, std::ostream& err);

void add_plot_subcommand(CLI::App& program, chosen_command& chosen);

}  // namespace resmac::study
