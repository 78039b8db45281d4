#pragma once

#include <cstddef>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "model/parameter_table.hpp"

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

// A study file as read: what to hold fixed, what to sweep, how often to repeat.
struct study_definition {
    std::string source;            // the file name, as messages show it
    parameter_values base{};       // values of the parameters that are not swept;
                                   // the seed is that of replication 0
    std::vector<sweep_axis> axes;  // in file order, factors numbered 0, 1, ... in that order;
                                   // the last factor varies fastest
    int replication_count = 1;
};

// Reads a study from TOML text; `source` names it in messages.
study_definition parse_study(std::string_view text, const std::string& source);

// Reads a study file; an unreadable file is a study_error too.
study_definition read_study_file(const std::filesystem::path& path);

}  // namespace resmac::study
