/*
 * Builds the one-line messages for refused arguments. refusal_line picks the form by reason: a
 * parameter's own text from the table, a rule that ties several arguments together, or the memory
 * estimate. unrepresentable_line uses the same table for input that never became a number, so both
 * show a value for the same parameters.
 */
#include "text/argument_messages.hpp"

#include <array>
#include <cmath>
#include <sstream>
#include <string>

#include "model/memory/footprint.hpp"
#include "model/tables/table_order.hpp"

namespace resmac {
namespace {

// The line that refuses an argument outside its own range; most show the
// converted value right after the text.
struct argument_message {
    // Not read when a line is built; it lets the assertion below check the row order.
    parameter_id id;
    std::string_view text;
    // False for the seed and the simulation time, whose texts are complete sentences with no place
    // for a value.
    bool shows_value;
};

// Looked up by position, so a new parameter needs its row at the place its id has in the
// enumeration.
constexpr std::array<argument_message, parameter_count> argument_messages{{
    {parameter_id::initial_window, "Invalid input for initial window :", true},
    {parameter_id::truncation_number, "Invalid input for truncation_number :", true},
    {parameter_id::max_attempt, "Invalid input for max-attempt :", true},
    {parameter_id::num_users, "Invalid input for total number of users:", true},
    {parameter_id::num_request_slots, "Invalid input for number of request slots:", true},
    {parameter_id::num_data_slots, "Invalid input for number of data slots:", true},
    {parameter_id::buffer_size, "Invalid input for buffer size:", true},
    {parameter_id::arrival_rate, "Invalid input for arrival rate :", true},
    {parameter_id::seed, "Seed must be a negative number", false},
    {parameter_id::transient_time, "Invalid input for transient time :", true},
    {parameter_id::simulation_time, "simulation time cannot be smaller than transient time!", false},
    {parameter_id::series_frames, "Invalid input for series frames :", true},
    {parameter_id::backoff, "Invalid input for backoff rule :", true},
    {parameter_id::scheduler, "Invalid input for data-slot scheduler :", true},
    {parameter_id::traffic, "Invalid input for traffic :", true},
    {parameter_id::request_error, "Invalid input for request error probability (0 <= e < 1) :", true},
    {parameter_id::backoff_base, "Invalid input for backoff base (b > 1) :", true},
    {parameter_id::on_time, "Invalid input for mean on time :", true},
    {parameter_id::off_time, "Invalid input for mean off time :", true},
    {parameter_id::batch_mean, "Invalid input for mean batch size (1 <= batch_mean <= 1e6) :", true},
}};

// Without this, a misplaced row would compile and blame the wrong argument.
static_assert(rows_in_id_order(argument_messages), "one message per parameter, in table order");

// The value as the stream writes the argument's own type.
void write_value(std::ostream& line, parameter_id id, double value) {
    // As a double, 1000000 would come out as 1e+06; the cast prints all its digits. The value must
    // therefore fit an int. Real values keep the stream's default six significant digits, so
    // 0.12345678 shows as 0.123457.
    if (parameter_row(id).kind != parameter_kind::real)
        line << static_cast<int>(value);
    else
        line << value;
}

std::string own_range_line(parameter_id id, double value) {
    const argument_message& message = argument_messages[index_of(id)];
    std::ostringstream line;
    line << message.text;
    if (message.shows_value) write_value(line, id, value);
    return line.str();
}

// The text before the value for the rules that tie arguments together.
std::string rule_text(refusal_reason reason) {
    // Built from the constant so that the three resolution messages always quote the limit in
    // force.
    const std::string bits = std::to_string(clock_resolution_bits);
    switch (reason) {
        case refusal_reason::max_window_too_large:
            return "Invalid input for truncation_number (W_0 * 2^r is too large):";
        case refusal_reason::frame_window_empty:
            return "Invalid input for number of request slots (more than W_0 * 2^r):";
        case refusal_reason::subframes_do_not_fit:
            return "Invalid input for number of data slots (the subframes do not fit in a frame):";
        case refusal_reason::arrival_gap_unresolved:
            return "Invalid input for arrival rate (1/arrival_rate is below 2^-" + bits + " of the simulation time):";
        case refusal_reason::period_unresolved:
            return "Invalid input for on-off traffic (a mean period is below 2^-" + bits + " of the simulation time):";
        case refusal_reason::frame_step_unresolved:
            return "Invalid input for simulation time (the 1 ms frame step is below 2^-" + bits + " of it):";
        // A reason without a text of its own still gives a usable line, but the compiler will not
        // point out that its case is absent here.
        default:
            return "Invalid input:";
    }
}

std::string footprint_line(double needed_bytes) {
    constexpr double gib = 1024.0 * 1024.0 * 1024.0;
    std::ostringstream line;
    // Rounding up keeps a need slightly above a whole number of GiB from reading as equal to it:
    // 8.01 shows as 9.
    line << "Invalid input: these parameters need about " << std::ceil(needed_bytes / gib)
         << " GiB for the frame window and the statistics tables, more than the "
         << footprint_limit_bytes / (1024ull * 1024 * 1024) << " GiB a run may use";
    return line.str();
}

}  // namespace

std::string refusal_line(const refusal& r) {
    switch (r.reason) {
        // Both reasons are worded by the table row of the parameter that the refusal names, so
        // that parameter must be set.
        case refusal_reason::outside_range:
        case refusal_reason::ends_before_warm_up:
            return own_range_line(*r.parameter, r.value);
        // Here the refusal's value is a number of bytes, and its parameter is not looked at.
        case refusal_reason::footprint_too_large:
            return footprint_line(r.value);
        // Every remaining reason lands here and also needs its parameter, since the parameter's
        // kind decides how the value is written.
        default: {
            std::ostringstream line;
            line << rule_text(r.reason);
            write_value(line, *r.parameter, r.value);
            return line.str();
        }
    }
}

// Takes the text as typed because there is no converted value to print. For the seed the text is
// left out, as in own_range_line.
std::string unrepresentable_line(parameter_id id, std::string_view as_typed) {
    const argument_message& message = argument_messages[index_of(id)];
    std::string line(message.text);
    if (message.shows_value) line += as_typed;
    return line;
}

}  // namespace resmac
