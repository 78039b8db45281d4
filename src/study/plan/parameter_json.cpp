#include "study/plan/parameter_json.hpp"

#include <cstdint>
#include <string>

namespace resmac::study {

nlohmann::ordered_json parameter_object(const parameter_values& values) {
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    for (std::size_t i = 0; i < parameter_count; ++i) {
        const parameter_info& p = parameter_table()[i];
        if (p.kind == parameter_kind::integer)
            object[std::string(p.name)] = static_cast<std::int64_t>(values[i]);
        else
            object[std::string(p.name)] = values[i];
    }
    return object;
}

}  // namespace resmac::study
