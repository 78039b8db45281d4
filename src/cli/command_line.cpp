#include "cli/command_line.hpp"

#include <new>
#include <string>

#include "cli/conversion.hpp"
#include "cli/progress.hpp"
#include "console/control_characters.hpp"
#include "model/tables/parameter_table.hpp"
#include "model/run/simulation.hpp"
#include "model/tables/validation.hpp"
#include "text/argument_messages.hpp"
#include "text/report.hpp"
#include "text/run_messages.hpp"
#include "text/usage_text.hpp"

namespace resmac {
namespace {

// Converts one argument into its member; the rejection line when it cannot be held.
std::optional<std::string> convert(run_parameters& values, const parameter_info& info, const char* text) {
    if (info.kind == parameter_kind::real) {
        values.*info.real_member = to_real(text);
        return std::nullopt;
    }
    const auto value = to_int32(text);
    if (!value) return unrepresentable_line(info.id, text);
    values.*info.integer_member = *value;
    return std::nullopt;
}

// Converts the argument in its turn and judges it; its rejection line, if any.
// A control character is refused before conversion, which would stop at it
// and accept the number in front: the echo of the command line would then
// carry the rest, a newline and all, into the report. The refusal shows the
// text with the control characters escaped, so that it stays one line.
std::optional<std::string> read_argument(run_parameters& values, const parameter_info& info, const char* text) {
    if (has_control_character(text)) return unrepresentable_line(info.id, escaped_control_characters(text));
    if (auto unrepresentable = convert(values, info, text)) return unrepresentable;
    if (auto refused = check_argument(info.id, values)) return refusal_line(*refused);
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
    if (argc != command_line_argument_count() + 1) {
        print_usage(err, argc > 0 ? argv[0] : "resmac");
        return std::nullopt;
    }
    run_parameters values = parameters_with_defaults();
    for (const parameter_info& info : parameter_table()) {
        if (info.position == 0) continue;
        if (auto rejection = read_argument(values, info, argv[info.position])) {
            err << *rejection << std::endl;
            return std::nullopt;
        }
        if (info.id == parameter_id::max_attempt && attempts_unlimited(values.max_attempt))
            out << unlimited_attempts_notice << std::endl;
    }
    if (auto refused = check_whole_run(values)) {
        err << refusal_line(*refused) << std::endl;
        return std::nullopt;
    }
    return values;
}

int run_simulator(int argc, const char* const* argv, std::ostream& out, std::ostream& err, bool err_is_terminal) {
    const auto parameters = parse_arguments(argc, argv, out, err);
    if (!parameters) return -1;
    echo_command_line(out, argc, argv);
    terminal_progress progress(err, parameters->simulation_time);
    try {
        const run_results results = simulate(*parameters, err_is_terminal ? &progress : nullptr);
        progress.finish();
        for (const std::string& message : results.diagnostics) out << message << std::endl;
        if (results.stopped_early) return 1;
        print_report(out, results);
        return 0;
    } catch (const std::bad_alloc&) {
        // The run's memory is released by now, so the line can be written.
        progress.finish();
        err << out_of_memory_line << std::endl;
        return 1;
    }
}

}  // namespace resmac
