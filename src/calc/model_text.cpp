/*
 * Writes a model prediction either as plain lines or as one JSON object. Both forms walk
 * figure_table, so a figure added there appears in both; one without a value becomes "no model" in
 * the lines and null in the JSON.
 */
#include "calc/model_text.hpp"

#include <cmath>
#include <iomanip>
#include <nlohmann/json.hpp>
#include <sstream>

#include "text/figure_labels.hpp"

namespace resmac {

namespace {

const char* const no_model = "no model";

std::string number(double value, int precision) {
    std::ostringstream text;
    // Negative zero compares equal to 0.0, so it is printed as "0" and not "-0".
    text << std::setprecision(precision) << (value == 0.0 ? 0.0 : value);
    return text.str();
}

void add_column(std::string& text, const std::string& heading, const std::vector<double>& values, int precision) {
    text += heading + "\n";
    for (double v : values) text += number(v, precision) + "\n";
}

nlohmann::json json_value(std::optional<double> value) {
    // JSON has no notation for infinity or NaN, so both become null, like an absent value.
    if (!value || !std::isfinite(*value)) return nullptr;
    return *value;
}

}  // namespace

std::string regime_name(load_regime regime) {
    return regime == load_regime::saturated ? "saturated" : "below saturation";
}

std::string model_lines(const model_prediction& m, int precision) {
    std::string text = "regime: " + regime_name(m.regime) + "\n";
    text += "offered load: " + (m.offered_load ? number(*m.offered_load, precision) : std::string("not given")) + "\n";
    text += "fixed-point iterations: " + std::to_string(m.iterations) + (m.converged ? "" : " (not converged)") + "\n";
    text += "mean attempts per packet: " + number(m.mean_attempts, precision) + "\n";
    for (const figure_info& f : figure_table()) {
        const std::optional<double> value = m.value(f.id);
        // Nothing is put between label and value, so any separator has to be part of the label's
        // own text.
        text += std::string(report_label(f.id)) + (value ? number(*value, precision) : no_model) + "\n";
    }
    // This count heads both per-attempt columns, so attempt_share has to be as long as
    // success_by_attempt for its heading to be right.
    const int rows = static_cast<int>(m.success_by_attempt.size());
    add_column(text, "Q[i], i=0 to " + std::to_string(m.uncollided_distribution.size() - 1) + ":",
               m.uncollided_distribution, precision);
    add_column(text, "prob of success from attempt 1 to  " + std::to_string(rows), m.success_by_attempt, precision);
    text += "prob of loss due to max attempt exceeded = " + number(m.max_attempt_loss_prob, precision) + "\n";
    add_column(text, "prob of a node being in attempt 1 to " + std::to_string(rows) + ":", m.attempt_share, precision);
    text.pop_back();  // the caller ends the last line
    return text;
}

std::string model_json(const model_prediction& m) {
    // Starting from an object makes an empty table print as {} and not as null.
    nlohmann::json figures = nlohmann::json::object();
    for (const figure_info& f : figure_table()) figures[std::string(f.name)] = json_value(m.value(f.id));
    // The library turns a list of pairs that each begin with a string into an object, not an
    // array.
    const nlohmann::json out = {
        {"regime", regime_name(m.regime)},
        {"offered_load", json_value(m.offered_load)},
        {"iterations", m.iterations},
        {"converged", m.converged},
        {"mean_attempts", m.mean_attempts},
        {"figures", figures},
        {"uncollided_distribution", m.uncollided_distribution},
        {"success_by_attempt", m.success_by_attempt},
        {"max_attempt_loss_prob", m.max_attempt_loss_prob},
        {"attempt_share", m.attempt_share},
    };
    // Without an indent argument dump writes everything on one line; the calculator's precision
    // plays no part in it.
    return out.dump();
}

}  // namespace resmac
