/*
 * Checks how the text of an option becomes a value, and the exact message when it is refused. One
 * test calls the number readers directly. The others are table driven: small helpers wrap each
 * option's parser in a deferred call that yields either the value as text or the message of the
 * error thrown. A single parameterized test then makes the call and compares the text, so accepted
 * and refused inputs share one table.
 */
#include "study/commands/option_numbers.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "test_support.hpp"

namespace resmac::study {
namespace {

// The one reader of numbers beneath every option value.
TEST(option_numbers, decimals_are_the_whole_text_in_decimal_and_counts_are_digits) {
    // The doubles are compared exactly, not within a tolerance, so the reader must give the same
    // nearest double as the compiler does for the literal.
    for (const auto& [text, value] : std::vector<std::pair<const char*, double>>{
             {"20", 20}, {"-0.5", -0.5}, {"+3", 3}, {".5", 0.5}, {"5.", 5}, {"1.5e3", 1500}, {"1E-3", 0.001},
             {"0.1", 0.1}, {"123.456", 123.456}})
        EXPECT_EQ(read_decimal(text), value) << text;
    // A refusal is an empty optional, not an exception. Numbers out of range are refused in both
    // directions: 1e400 does not become infinity, and 1e-400 does not become zero.
    for (const char* text : {"", " 1", "1 ", "+", "-", ".", "e3", "1e", "1e+", "0x10", "inf", "nan", "1e400",
                             "1e-400", "1,5", "--1", "1.2.3"})
        EXPECT_EQ(read_decimal(text), std::nullopt) << text;
    EXPECT_EQ(read_count("0"), 0u);
    EXPECT_EQ(read_count("1000000"), 1000000u);
    // Counts take neither a sign nor a fraction nor an exponent, even where the value would be
    // whole, as in 1.0 or 1e3. The last text is larger than 64 bits can hold and must be refused,
    // not wrapped around.
    for (const char* text : {"", "+1", "-1", " 1", "1.0", "1e3", "99999999999999999999999"})
        EXPECT_EQ(read_count(text), std::nullopt) << text;
}

// One row of the table. The parser does not run when the row is built but when the test calls
// read, so its outcome belongs to that test alone.
struct option_case {
    std::string what;
    std::function<std::string()> read;  // the value read, as text, or the refusal
    std::string expected;
};

// GoogleTest finds this overload by its name and the argument's type, and uses it to print a
// parameter. Without it the struct would be shown as raw bytes.
void PrintTo(const option_case& c, std::ostream* os) { *os << c.what; }

// Turns a call that returns text or throws study_error into one that returns text either way.
// Other exception types are not caught and fail the test that made the call.
template <typename Read>
std::function<std::string()> outcome_of(Read read) {
    return [read] {
        try {
            return read();
        } catch (const study_error& error) {
            return std::string(error.what());
        }
    };
}

// The closure keeps the pointer and not a copy of the characters, so text must outlive it; the
// string literals in the table do. The size is a floating-point number, which std::to_string
// writes with six decimals, hence 4294967296.000000.
std::function<std::string()> memory(const char* text) {
    return outcome_of([text] { return std::to_string(parse_memory_size(text, "--memory")); });
}
std::function<std::string()> size(const char* text) {
    return outcome_of([text] {
        const auto [w, h] = parse_plot_size(text, "--size");
        return std::to_string(w) + " by " + std::to_string(h);
    });
}
// Index and count are written without decimals, so 3/8 reads "3 of 8". The index counts from 0,
// which makes 7/8 the last share of eight and 8/8 a refusal.
std::function<std::string()> share(const char* text) {
    return outcome_of([text] {
        const share_slice s = parse_share(text, "--shard");
        return std::to_string(s.index) + " of " + std::to_string(s.count);
    });
}
// The name comes back as it was written, and only the value goes through the number reader: "R= 5"
// gives "R is 5.000000".
std::function<std::string()> where(const char* text) {
    return outcome_of([text] {
        const auto [name, value] = parse_name_value(text, "--where");
        return name + " is " + std::to_string(value);
    });
}

// The advice that ends each refusal of a size. The tests put the option and the text as given
// before it, blanks included, so " 4G" is refused with two blanks after --memory.
const std::string size_advice = "write a size such as 4G, 512M or 1.5GiB (K, M, G, T in powers of 1024) or bytes";
const std::string plot_size_advice = "write the width and height as W,H (pixels; inches for PDF)";

class option_values : public ::testing::TestWithParam<option_case> {};

// Accepted and refused values are checked by the same comparison, so a value that is wrongly
// accepted shows up as its number in place of the expected message.
TEST_P(option_values, read_as_the_option_means_or_are_refused_saying_what_to_write) {
    EXPECT_EQ(GetParam().read(), GetParam().expected);
}

// Units are powers of 1024 in either case: 1.5GiB is 1.5 * 1024^3 = 1610612736, and 800000k is
// 800000 * 1024 = 819200000. A B or b may follow the unit, but iB is refused in small letters, and
// B alone is no unit. The limits are tried on both sides: a plot side of 100000 passes and 100001
// does not, and 1000000 shares pass while 1000001 do not.
INSTANTIATE_TEST_SUITE_P(
    every_option, option_values,
    ::testing::Values(
        option_case{"memory in gibibytes", memory("4G"), "4294967296.000000"},
        option_case{"memory with a fraction and iB", memory("1.5GiB"), "1610612736.000000"},
        option_case{"memory in small k", memory("800000k"), "819200000.000000"},
        option_case{"memory with B after the unit", memory("512MB"), "536870912.000000"},
        option_case{"memory with b after the unit", memory("2tb"), "2199023255552.000000"},
        option_case{"memory in bytes", memory("1e9"), "1000000000.000000"},
        option_case{"memory with an exponent and a unit", memory("1e3K"), "1024000.000000"},
        option_case{"memory of an unknown unit", memory("4Q"), "--memory 4Q: " + size_advice},
        option_case{"memory in B alone", memory("4B"), "--memory 4B: " + size_advice},
        option_case{"memory of zero", memory("0G"), "--memory 0G: " + size_advice},
        option_case{"memory below zero", memory("-1G"), "--memory -1G: " + size_advice},
        option_case{"memory with a blank first", memory(" 4G"), "--memory  4G: " + size_advice},
        option_case{"memory with a blank before the unit", memory("4 G"), "--memory 4 G: " + size_advice},
        option_case{"memory of a unit alone", memory("G"), "--memory G: " + size_advice},
        option_case{"memory of small ib", memory("4gib"), "--memory 4gib: " + size_advice},
        option_case{"memory infinite", memory("infG"), "--memory infG: " + size_advice},
        option_case{"memory empty", memory(""), "--memory : " + size_advice},
        option_case{"plot size with a comma", size("640,480"), "640.000000 by 480.000000"},
        option_case{"plot size with an x", size("3.5x2"), "3.500000 by 2.000000"},
        option_case{"plot size with blanks", size("960, 640"), "960.000000 by 640.000000"},
        option_case{"plot size at its largest", size("100000,1"), "100000.000000 by 1.000000"},
        option_case{"plot size of one number", size("640"), "--size 640: " + plot_size_advice},
        option_case{"plot size empty", size(""), "--size : " + plot_size_advice},
        option_case{"plot size without a height", size("640,"), "--size 640,: " + plot_size_advice},
        option_case{"plot size without a width", size(",480"), "--size ,480: " + plot_size_advice},
        option_case{"plot size of zero", size("0,480"), "--size 0,480: " + plot_size_advice},
        option_case{"plot size below zero", size("-1,2"), "--size -1,2: " + plot_size_advice},
        option_case{"plot size too large", size("100001,2"), "--size 100001,2: " + plot_size_advice},
        option_case{"plot size overflowing", size("1e400,2"), "--size 1e400,2: " + plot_size_advice},
        option_case{"plot size not a number", size("nan,2"), "--size nan,2: " + plot_size_advice},
        option_case{"plot size with units", size("6in,4in"), "--size 6in,4in: " + plot_size_advice},
        option_case{"the first share", share("0/1"), "0 of 1"},
        option_case{"a middle share", share("3/8"), "3 of 8"},
        option_case{"the last of the most shares", share("999999/1000000"), "999999 of 1000000"},
        option_case{"a share past the last", share("8/8"), "--shard 8/8: I must be below N (shares count from 0)"},
        option_case{"no shares", share("1/0"), "--shard 1/0: N must be from 1 to 1000000"},
        option_case{"too many shares", share("0/1000001"), "--shard 0/1000001: N must be from 1 to 1000000"},
        option_case{"a share below zero", share("-1/8"), "--shard -1/8: write it as I/N, share I (from 0) of N shares"},
        option_case{"a share of letters", share("a/b"), "--shard a/b: write it as I/N, share I (from 0) of N shares"},
        option_case{"a share without N", share("3"), "--shard 3: write it as I/N, share I (from 0) of N shares"},
        option_case{"a share with more after it", share("3/8x"),
                    "--shard 3/8x: write it as I/N, share I (from 0) of N shares"},
        option_case{"a share without I", share("/8"), "--shard /8: write it as I/N, share I (from 0) of N shares"},
        option_case{"a share without a count", share("3/"), "--shard 3/: write it as I/N, share I (from 0) of N shares"},
        option_case{"a share with a blank", share(" 3/8"),
                    "--shard  3/8: write it as I/N, share I (from 0) of N shares"},
        option_case{"a value for a name", where("N-user=20"), "N-user is 20.000000"},
        option_case{"a value with an exponent", where("arrival_rate=1.5e2"), "arrival_rate is 150.000000"},
        option_case{"a value after a blank", where("R= 5"), "R is 5.000000"},
        option_case{"a name without a value", where("N-user"), "--where N-user: write it as NAME=VALUE"},
        option_case{"a value that is a word", where("N-user=ten"),
                    "--where N-user=ten: write the value as a number, such as 20, 0.5 or 1e-3"},
        option_case{"an empty value", where("N-user="),
                    "--where N-user=: write the value as a number, such as 20, 0.5 or 1e-3"},
        option_case{"a value that overflows", where("R=1e999"),
                    "--where R=1e999: write the value as a number, such as 20, 0.5 or 1e-3"}),
    testing::case_name());

}  // namespace
}  // namespace resmac::study
