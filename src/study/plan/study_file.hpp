#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "model/tables/figure_table.hpp"
#include "model/tables/parameter_table.hpp"

namespace resmac::study {

// A study that cannot be run as written; the message is one complete line that
// names the file (and the line and column when the fault has a place).
class study_error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct sweep_axis {
    std::size_t parameter = 0;  // index into parameter_table()
    std::vector<double> values; // in the order the file gives them
    // Axes of one factor move in lock step, value i with value i; each factor
    // is one wheel of the cartesian product. A factor's combinations are distinct.
    std::size_t factor = 0;
};

// Largest number of values one axis, and runs one study, may have.
inline constexpr std::size_t max_axis_values = 1'000'000;
inline constexpr std::size_t max_study_runs = 1'000'000;

// Replications added batch by batch at every point until each named figure's
// 95% half-width is within `relative_half_width` of the absolute value of its mean.
struct precision_target {
    double relative_half_width = 0;
    std::vector<figure> figures;  // in the order the file names them
    int min = 5;                  // replications every point gets first
    int max = 100;                // a point stops here, reached or not
    int batch = 5;                // replications added to a point at a time
};

// A study file as read: what to hold fixed, what to sweep, how often to repeat.
struct study_definition {
    std::string source;            // the file name, as messages show it
    parameter_values base{};       // values of the parameters that are not swept;
                                   // the seed is that of replication 0
    std::vector<sweep_axis> axes;  // in file order, factors numbered 0, 1, ... in that order;
                                   // the last factor varies fastest
    int replication_count = 1;     // the fixed count; with a precision target, its `min`
    std::optional<precision_target> precision;

    // The most replications any point may get.
    int max_replications() const { return precision ? precision->max : replication_count; }
};

// Reads a study from TOML text; `source` names it in messages.
study_definition parse_study(std::string_view text, const std::string& source);

// Reads a study file; an unreadable file is a study_error too.
study_definition read_study_file(const std::filesystem::path& path);

}  // namespace resmac::study
