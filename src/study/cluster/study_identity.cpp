#include "study/cluster/study_identity.hpp"

#include "study/plan/parameter_text.hpp"

#include <cstdio>

#include "study/plan/number_text.hpp"

namespace resmac::study {

std::uint64_t fnv1a_hash(std::string_view bytes) {
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (const char c : bytes) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3ull;
    }
    return hash;
}

std::string hex_text(std::uint64_t value) {
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

std::string study_identity(const study_plan& plan) {
    std::string keys;
    // A precision study is named by every run it may come to hold, not by its round.
    for (const planned_run& run : plan.definition.precision ? full_extent(plan).runs : plan.runs) {
        // The parameters, then the rules where they are not the defaults, so a
        // study of the model's own rules keeps the name it had before them.
        const parameter_values values = values_of(run.parameters);
        for (const parameter_info& p : parameter_table())
            if (!is_protocol_rule(p)) keys += exact_text(values[index_of(p.id)]) + ' ';
        if (const std::string rules = rules_text(values); !rules.empty()) keys += rules + ' ';
        keys += std::to_string(run.replication) + '\n';
    }
    return hex_text(fnv1a_hash(keys));
}

}  // namespace resmac::study
