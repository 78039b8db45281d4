/*
 * Prints the command-line help: a synopsis of argument names read from the parameter table, then
 * the descriptions held in a local table. Both passes walk the local table, so its order decides
 * the order shown. A compile-time check ties that order to the positions in the parameter table.
 */
#include "text/usage_text.hpp"

#include <array>

#include "model/tables/parameter_table.hpp"

namespace resmac {
namespace {

struct usage_line {
    parameter_id id;
    std::string_view text;
};

// The size comes from the argument count, so an extra line does not compile, while a missing one
// leaves a value-initialized entry at the end.
constexpr std::array<usage_line, command_line_argument_count()> usage_lines{{
    {parameter_id::initial_window, "W_0 --  the initial window size"},
    {parameter_id::truncation_number, "r --  truncation number, from the rth re-attempt, w=W_max= 2^r "},
    {parameter_id::max_attempt, "R -- maximum attempt allowed.  For setting R=infinity, input 100"},
    {parameter_id::num_users, "N-user -- number of users in the system"},
    {parameter_id::num_request_slots, "m-request-slot -- number of slots in a request subframe"},
    {parameter_id::num_data_slots, "k-data-slot -- number of slots in a data subframe"},
    {parameter_id::buffer_size, "buffer_size -- buffer size of an SS"},
    {parameter_id::arrival_rate, "arrival_rate -- number of packet arrival per second at each node "},
    {parameter_id::seed, "seed -- seed number for the simulation , must be a negative integer"},
    {parameter_id::transient_time, "trasient-time -- in the unit of second"},
    {parameter_id::simulation_time, "simulation-time  -- in the unit of second"},
}};

// Positions count from 1 and indexes from 0: the entry at index 0 must have position 1, the one at
// index 10 position 11.
constexpr bool usage_in_order() {
    for (std::size_t i = 0; i < usage_lines.size(); ++i)
        if (parameter_row(usage_lines[i].id).position != static_cast<int>(i) + 1) return false;
    return true;
}
static_assert(usage_in_order(), "one usage line per argument, in command-line order");

}  // namespace

void print_usage(std::ostream& err, std::string_view program) {
    err << "Usage: " << program << " ";
    for (const usage_line& line : usage_lines) err << parameter_row(line.id).name << " ";
    err << std::endl;
    for (const usage_line& line : usage_lines) err << line.text << std::endl;
}

}  // namespace resmac
