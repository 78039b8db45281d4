/*
 * Maps run parameters to and from a flat array of doubles and gives each position its name,
 * column, label, unit and kind. The table, values_of and parameters_from share one order by
 * position alone, so a change to one must be made in all three.
 */
#include "study/plan/parameter_names.hpp"

namespace resmac::study {

const std::array<parameter_info, parameter_count>& parameter_table() {
    using k = parameter_kind;
    // Built once, on first use; the string views point at literals and stay valid for the whole
    // program. The seed's position must stay equal to seed_index.
    static const std::array<parameter_info, parameter_count> table{{
        {"W_0", "initial_window", "initial window W_0", "request slots", k::integer},
        {"r", "truncation_number", "truncation number r", "", k::integer},
        {"R", "max_attempt", "maximum attempts R", "", k::integer},
        {"N-user", "num_users", "number of users N", "", k::integer},
        {"m-request-slot", "num_request_slots", "request slots per frame m", "", k::integer},
        {"k-data-slot", "num_data_slots", "data slots per frame k", "", k::integer},
        {"buffer_size", "buffer_size", "buffer size", "packets", k::integer},
        {"arrival_rate", "arrival_rate", "arrival rate", "packets/s per user", k::real},
        {"seed", "seed", "seed", "", k::integer},
        {"transient-time", "transient_time", "transient time", "s", k::real},
        {"simulation-time", "simulation_time", "simulation time", "s", k::real},
    }};
    return table;
}

// The result is an index that fits both the table and a parameter_values array.
std::optional<std::size_t> find_parameter(std::string_view name) {
    const auto& table = parameter_table();
    for (std::size_t i = 0; i < table.size(); ++i)
        if (table[i].name == name) return i;
    return std::nullopt;
}

parameter_values values_of(const run_parameters& p) {
    // An int variable inside braces would be a narrowing conversion to double, so it is converted
    // explicitly.
    auto d = [](int value) { return static_cast<double>(value); };
    return {d(p.initial_window),    d(p.truncation_number), d(p.max_attempt), d(p.num_users),
            d(p.num_request_slots), d(p.num_data_slots),    d(p.buffer_size), p.arrival_rate,
            d(p.seed),              p.transient_time,       p.simulation_time};
}

// The casts drop any fraction, so 3.9 would become 3, and a value beyond int's range has no
// defined result. Values made by values_of come back unchanged.
run_parameters parameters_from(const parameter_values& v) {
    run_parameters p;
    p.initial_window = static_cast<int>(v[0]);
    p.truncation_number = static_cast<int>(v[1]);
    p.max_attempt = static_cast<int>(v[2]);
    p.num_users = static_cast<int>(v[3]);
    p.num_request_slots = static_cast<int>(v[4]);
    p.num_data_slots = static_cast<int>(v[5]);
    p.buffer_size = static_cast<int>(v[6]);
    p.arrival_rate = v[7];
    p.seed = static_cast<int>(v[8]);
    p.transient_time = v[9];
    p.simulation_time = v[10];
    return p;
}

}  // namespace resmac::study
