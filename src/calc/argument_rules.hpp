#pragma once

#include <optional>
#include <stdexcept>
#include <string>

namespace resmac {

// Thrown when an argument's text does not hold a value its rule accepts; the
// message is the whole refusal, e.g. `n must be a whole number with
// 0 <= n <= 1000000, got "2.5"`.
class argument_refused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class number_kind { whole, real };

struct number_limit {
    double value;
    bool included;
};

// What one argument of the calculator must hold. Whole numbers have both
// limits, included; real numbers are finite and may have either limit.
struct argument_rule {
    std::string label;   // as the user sees the argument: "n", "--precision"
    std::string symbol;  // the letter the requirement uses: "n", "P"
    number_kind kind;
    std::optional<number_limit> lowest;
    std::optional<number_limit> highest;
    // For a number beyond the limits: what the user may have meant ("; for
    // 95 % write 0.95"), or "" when there is nothing to add.
    std::string (*hint)(double value) = nullptr;
};

argument_rule whole_number(const std::string& label, int lowest, int highest);
argument_rule real_number(const std::string& label, std::optional<number_limit> lowest = {},
                          std::optional<number_limit> highest = {});

// What the rule demands, in words: "a whole number with 1 <= n <= 170",
// "a number with 0 < B < 1", "a finite number with A >= 0".
std::string requirement(const argument_rule& rule);

// The value the whole text stands for, in plain decimal notation ("12", "0.5",
// "2.5e-3"). Anything else is refused, never read as 0: words, white space,
// trailing characters, a leading plus sign, a fraction or an exponent where a
// whole number is due, values beyond the range of double or int, "nan", "inf",
// and values outside the rule's limits.
double read_argument(const argument_rule& rule, const std::string& text);

}  // namespace resmac
