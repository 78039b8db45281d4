/*
 * Turns the text of a command-line argument into a checked number, or into a refusal that says
 * what was expected. The builders make a rule from a kind and limits; read_argument parses the
 * text by kind, holds the number against the limits and returns it as a double, or throws with the
 * words of requirement. Check and message read the same rule, so they stay in step.
 */
#include "calc/argument_rules.hpp"

#include <charconv>
#include <cmath>
#include <iomanip>
#include <sstream>
#include <system_error>

namespace resmac {

namespace {

std::string written_limit(double value) {
    std::ostringstream text;
    // Fifteen digits write 1000000 in full, where the stream's default of six would give 1e+06,
    // and still show 0.1 as 0.1.
    text << std::setprecision(15) << value;
    return text.str();
}

std::string comparison(const number_limit& limit) { return limit.included ? " <= " : " < "; }

// from_chars reads the whole text or fails; it takes neither white space nor a
// leading plus sign, and reports values beyond the type's range.
template <typename Number>
std::optional<Number> whole_text_as(const std::string& text) {
    Number value{};
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    // A valid start is not enough: read as an int, "2.5" stops at the point and is refused instead
    // of becoming 2.
    if (error != std::errc{} || stop != end) return std::nullopt;
    return value;
}

std::optional<double> number_in_text(number_kind kind, const std::string& text) {
    if (kind == number_kind::whole) {
        const std::optional<int> count = whole_text_as<int>(text);
        if (!count) return std::nullopt;
        return static_cast<double>(*count);
    }
    const std::optional<double> value = whole_text_as<double>(text);
    // from_chars accepts "nan" and "inf" for a double, so finiteness needs its own test.
    if (!value || !std::isfinite(*value)) return std::nullopt;
    return value;
}

bool within_limits(const argument_rule& rule, double value) {
    if (rule.lowest && (rule.lowest->included ? value < rule.lowest->value : value <= rule.lowest->value))
        return false;
    if (rule.highest && (rule.highest->included ? value > rule.highest->value : value >= rule.highest->value))
        return false;
    return true;
}

}  // namespace

argument_rule whole_number(const std::string& label, int lowest, int highest) {
    return {label, label, number_kind::whole, number_limit{static_cast<double>(lowest), true},
            number_limit{static_cast<double>(highest), true}};
}

argument_rule real_number(const std::string& label, std::optional<number_limit> lowest,
                          std::optional<number_limit> highest) {
    return {label, label, number_kind::real, lowest, highest};
}

std::string requirement(const argument_rule& rule) {
    if (rule.lowest && rule.highest) {
        const std::string number = rule.kind == number_kind::whole ? "a whole number" : "a number";
        return number + " with " + written_limit(rule.lowest->value) + comparison(*rule.lowest) + rule.symbol +
               comparison(*rule.highest) + written_limit(rule.highest->value);
    }
    // From here on the kind is not looked at, which relies on whole-number rules carrying both
    // limits.
    if (rule.lowest)
        return "a finite number with " + rule.symbol + (rule.lowest->included ? " >= " : " > ") +
               written_limit(rule.lowest->value);
    if (rule.highest)
        return "a finite number with " + rule.symbol + comparison(*rule.highest) + written_limit(rule.highest->value);
    return "a finite number";
}

double read_argument(const argument_rule& rule, const std::string& text) {
    const std::optional<double> value = number_in_text(rule.kind, text);
    if (!value || !within_limits(rule, *value)) {
        // A hint needs a parsed number: "95" for a level can earn one, "abc" cannot.
        const std::string hint = value && rule.hint != nullptr ? rule.hint(*value) : "";
        throw argument_refused(rule.label + " must be " + requirement(rule) + ", got \"" + text + "\"" + hint);
    }
    return *value;
}

}  // namespace resmac
