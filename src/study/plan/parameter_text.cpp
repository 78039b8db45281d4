/*
 * Translates parameter values to and from the text used for points and runs. A choice is held as a
 * double that indexes its list of names, so both directions branch on the kind. Whether a
 * parameter applies depends on the whole run, which is why some functions take all values and
 * others just one.
 */
#include "study/plan/parameter_text.hpp"

#include <charconv>
#include <cmath>

#include "study/plan/number_text.hpp"

namespace resmac::study {

bool is_applicable(std::size_t parameter, const parameter_values& values) {
    return applies(parameter_table()[parameter], parameters_from(values));
}

std::string value_text(std::size_t parameter, double value) {
    const parameter_info& p = parameter_table()[parameter];
    if (p.kind == parameter_kind::choice) {
        const double index = std::floor(value);
        // For a choice, 1.0 gives the second name, while 1.5, -1 or NaN falls through to plain
        // number text.
        if (index == value && index >= 0 && index < static_cast<double>(p.choices.size()))
            return std::string(p.choices[static_cast<std::size_t>(index)]);
    }
    return exact_text(value);
}

std::string parameter_text(std::size_t parameter, const parameter_values& values) {
    if (!is_applicable(parameter, values)) return std::string(not_applicable_text);
    return value_text(parameter, values[parameter]);
}

std::optional<double> value_from_text(std::size_t parameter, std::string_view text) {
    const parameter_info& p = parameter_table()[parameter];
    if (p.kind == parameter_kind::choice) return find_choice(p, text);
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be consumed: "12x", " 12" and "" all give none.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::string rules_text(const parameter_values& values) {
    std::string text;
    for (const parameter_info& p : parameter_table()) {
        const std::size_t i = index_of(p.id);
        // The default is read only after the parameter is known to be a protocol rule.
        if (!is_protocol_rule(p) || values[i] == *p.default_value || !is_applicable(i, values)) continue;
        text += (text.empty() ? "" : ", ") + std::string(p.name) + " = " + value_text(i, values[i]);
    }
    return text;
}

}  // namespace resmac::study
