#include "cli/command_line.hpp"

#include <string>

#include "cli/conversion.hpp"
#include "cli/progress.hpp"
#include "cli/validation.hpp"
#include "model/report.hpp"
#include "model/simulation.hpp"

namespace resmac {
namespace {

void print_usage(std::ostream& err, const char* program) {
    err << "Usage: " << program
        << " W_0 r R N-user m-request-slot k-data-slot buffer_size arrival_rate seed transient-time simulation-time "
        << std::endl;
    for (const char* line : {
             "W_0 --  the initial window size",
             "r --  truncation number, from the rth re-attempt, w=W_max= 2^r ",
             "R -- maximum attempt allowed.  For setting R=infinity, input 100",
             "N-user -- number of users in the system",
             "m-request-slot -- number of slots in a request subframe",
             "k-data-slot -- number of slots in a data subframe",
             "buffer_size -- buffer size of an SS",
             "arrival_rate -- number of packet arrival per second at each node ",
             "seed -- seed number for the simulation , must be a negative integer",
             "trasient-time -- in the unit of second",
             "simulation-time  -- in the unit of second",
         })
        err << line << std::endl;
}

int* int_field(run_parameters& v, argument_position position) {
    using p = argument_position;
    switch (position) {
        case p::initial_window: return &v.initial_window;
        case p::truncation_number: return &v.truncation_number;
        case p::max_attempt: return &v.max_attempt;
        case p::num_users: return &v.num_users;
        case p::num_request_slots: return &v.num_request_slots;
        case p::num_data_slots: return &v.num_data_slots;
        case p::buffer_size: return &v.buffer_size;
        case p::seed: return &v.seed;
        default: return nullptr;
    }
}

double* real_field(run_parameters& v, argument_position position) {
    using p = argument_position;
    switch (position) {
        case p::arrival_rate: return &v.arrival_rate;
        case p::transient_time: return &v.transient_time;
        case p::simulation_time: return &v.simulation_time;
        default: return nullptr;
    }
}

// Converts one argument into its field; the rejection line when it cannot be held.
std::optional<std::string> convert(run_parameters& v, argument_position position, const char* text) {
    if (double* real = real_field(v, position)) {
        *real = to_real(text);
        return std::nullopt;
    }
    const auto value = to_int32(text);
    if (!value) return out_of_range_line(position, text);
    *int_field(v, position) = *value;
    return std::nullopt;
}

void echo_command_line(std::ostream& out, int argc, const char* const* argv) {
    out << std::endl;
    for (int i = 0; i < argc; ++i) out << argv[i] << " ";
    out << std::endl;
}

}  // namespace

std::optional<run_parameters> parse_arguments(int argc, const char* const* argv, std::ostream& out,
                                              std::ostream& err) {
    if (argc != 12) {
        print_usage(err, argc > 0 ? argv[0] : "resmac");
        return std::nullopt;
    }
    run_parameters values;
    for (int i = 1; i <= 11; ++i) {
        const auto position = static_cast<argument_position>(i);
        auto rejection = convert(values, position, argv[i]);
        if (!rejection) rejection = check_argument(position, values);
        if (rejection) {
            err << *rejection << std::endl;
            return std::nullopt;
        }
        if (position == argument_position::max_attempt && announces_unlimited_attempts(values.max_attempt))
            out << unlimited_attempts_notice << std::endl;
    }
    if (auto refusal = check_footprint(values)) {
        err << *refusal << std::endl;
        return std::nullopt;
    }
    return values;
}

int run_simulator(int argc, const char* const* argv, std::ostream& out, std::ostream& err, bool err_is_terminal) {
    const auto parameters = parse_arguments(argc, argv, out, err);
    if (!parameters) return -1;
    echo_command_line(out, argc, argv);
    terminal_progress progress(err, parameters->simulation_time);
    const run_results results = simulate(*parameters, err_is_terminal ? &progress : nullptr);
    progress.finish();
    for (const std::string& message : results.diagnostics) out << message << std::endl;
    if (results.stopped_early) return 1;
    print_report(out, results);
    return 0;
}

}  // namespace resmac
