/*
 * Writes a run's parameters as a JSON object, with names, kinds and order taken from
 * parameter_table; the ordered JSON type keeps that order.
 */
#include "study/plan/parameter_json.hpp"

#include <cstdint>
#include <string>

#include "study/plan/parameter_text.hpp"

namespace resmac::study {

nlohmann::ordered_json parameter_object(const parameter_values& values) {
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    for (std::size_t i = 0; i < parameter_count; ++i) {
        const parameter_info& p = parameter_table()[i];
        const std::string name(p.name);
        // Tested before the kind, so that a value the run does not use is not mistaken for a
        // setting.
        if (!is_applicable(i, values))
            object[name] = nullptr;
        else if (p.kind == parameter_kind::choice)
            object[name] = value_text(i, values[i]);
        else if (p.kind == parameter_kind::integer)
            object[name] = static_cast<std::int64_t>(values[i]);
        else
            object[name] = values[i];
    }
    return object;
}

}  // namespace resmac::study
