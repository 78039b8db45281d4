/*
 * Turns the text of an option into a number, or throws a study_error that quotes the option and
 * its value. Two readers, read_count for digits and read_decimal for decimals, check the spelling
 * themselves before std::from_chars converts it, and give nullopt when either step fails. The
 * parse functions cut a value at its unit, comma, slash or equals sign, pass the pieces to these
 * readers and turn a nullopt into an option_refusal with advice. There is no shared state.
 */
#include "study/commands/option_numbers.hpp"

#include <cctype>
#include <charconv>
#include <cmath>
#include <system_error>

namespace resmac::study {
namespace {

// The cast matters: std::isdigit is undefined for a negative char, which a non-ASCII byte can be.
bool is_digit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

// The length of the run of digits at `at`.
std::size_t digits_at(std::string_view text, std::size_t at) {
    std::size_t end = at;
    while (end < text.size() && is_digit(text[end])) ++end;
    return end - at;
}

// Whether the whole text is written as a decimal number: sign, digits with a
// fraction, exponent.
bool is_decimal(std::string_view text) {
    std::size_t at = 0;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
    // Digits before and after the point are counted together, so ".5" and "5." pass but "." and
    // "-" do not.
    std::size_t mantissa = digits_at(text, at);
    at += mantissa;
    if (at < text.size() && text[at] == '.') {
        const std::size_t fraction = digits_at(text, at + 1);
        at += 1 + fraction;
        mantissa += fraction;
    }
    if (mantissa == 0) return false;
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        ++at;
        if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
        const std::size_t exponent = digits_at(text, at);
        // An exponent mark needs digits after it: "1e-3" is read to its end, "1e" and "1e+" are
        // refused.
        if (exponent == 0) return false;
        at += exponent;
    }
    return at == text.size();
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    return text;
}

// The power of 1024 that a unit letter stands for, 0 for any other character.
int unit_power(char letter) {
    switch (std::toupper(static_cast<unsigned char>(letter))) {
        case 'K': return 1;
        case 'M': return 2;
        case 'G': return 3;
        case 'T': return 4;
        default: return 0;
    }
}

// Takes the unit ("G", "GB", "Gb", "GiB") off the end of a memory size and
// gives its power of 1024; 0, and the text whole, when it has none.
int take_unit(std::string_view& text) {
    // The longest suffix comes first and the empty one last. "1.5GiB" matches "iB", finds G before
    // it and leaves "1.5" with power 3; "4B" matches "B", but '4' is no unit letter, so the text
    // stays whole and read_decimal later refuses it.
    for (const std::string_view after : {std::string_view("iB"), std::string_view("B"), std::string_view("b"),
                                         std::string_view()}) {
        if (text.size() <= after.size() || text.substr(text.size() - after.size()) != after) continue;
        const int power = unit_power(text[text.size() - after.size() - 1]);
        if (power == 0) continue;
        text.remove_suffix(after.size() + 1);
        return power;
    }
    return 0;
}

}  // namespace

std::optional<std::size_t> read_count(std::string_view text) {
    if (text.empty() || digits_at(text, 0) != text.size()) return std::nullopt;
    std::size_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // A run of digits too large for std::size_t gives an error here, so it is refused and not
    // wrapped.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<double> read_decimal(std::string_view text) {
    if (!is_decimal(text)) return std::nullopt;
    if (text.front() == '+') text.remove_prefix(1);  // from_chars takes a minus sign only
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Out-of-range numbers such as 1e400 end here, though is_decimal let them through.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

study_error option_refusal(const char* option, const std::string& value, const std::string& advice) {
    return study_error(std::string(option) + " " + value + ": " + advice);
}

double parse_memory_size(const std::string& text, const char* option) {
    std::string_view number = text;
    const int power = take_unit(number);
    const std::optional<double> value = read_decimal(number);
    if (!value || !std::isfinite(*value) || *value <= 0)
        throw option_refusal(option, text,
                             "write a size such as 4G, 512M or 1.5GiB (K, M, G, T in powers of 1024) or bytes");
    // For "1.5GiB" this is 1.5 * 1024^3 = 1610612736; without a unit the power is 0 and the factor
    // 1.
    return *value * std::pow(1024.0, static_cast<double>(power));
}

std::pair<double, double> parse_plot_size(const std::string& text, const char* option) {
    const std::size_t split = text.find_first_of(",x");
    const auto side = [&](std::string_view part) {
        const std::optional<double> value = read_decimal(trimmed(part));
        if (!value || *value <= 0 || *value > 100000)
            throw option_refusal(option, text, "write the width and height as W,H (pixels; inches for PDF)");
        return *value;
    };
    // Without a separator the empty text goes to side, which cannot read it and throws, so the
    // substr calls below have a real split.
    if (split == std::string::npos) side("");
    const std::string_view whole = text;
    return {side(whole.substr(0, split)), side(whole.substr(split + 1))};
}

share_slice parse_share(const std::string& text, const char* option) {
    const std::string_view whole = text;
    const std::size_t slash = whole.find('/');
    const std::optional<std::size_t> index = slash == std::string::npos ? std::nullopt : read_count(whole.substr(0, slash));
    const std::optional<std::size_t> count = slash == std::string::npos ? std::nullopt : read_count(whole.substr(slash + 1));
    if (!index || !count) throw option_refusal(option, text, "write it as I/N, share I (from 0) of N shares");
    if (*count == 0 || *count > max_share_count)
        throw option_refusal(option, text, "N must be from 1 to " + std::to_string(max_share_count));
    // For 8 shares the last index is 7: "7/8" passes and "8/8" is refused.
    if (*index >= *count) throw option_refusal(option, text, "I must be below N (shares count from 0)");
    return {*index, *count};
}

std::pair<std::string, double> parse_name_value(const std::string& text, const char* option) {
    // The first equals sign splits, so the name holds none; it is returned as written, even when
    // empty, and the caller has to look it up.
    const std::size_t equals = text.find('=');
    if (equals == std::string::npos) throw option_refusal(option, text, "write it as NAME=VALUE");
    const std::optional<double> value = read_decimal(trimmed(std::string_view(text).substr(equals + 1)));
    if (!value) throw option_refusal(option, text, "write the value as a number, such as 20, 0.5 or 1e-3");
    return {text.substr(0, equals), *value};
}

}  // namespace resmac::study
