#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "study/cluster/share_assignment.hpp"
#include "study/plan/study_file.hpp"

// The numbers in the values of resmac-study's options, read by one set of
// rules. A count is decimal digits alone ("0", "12"). Any other number is
// decimal with an optional sign, fraction and exponent ("20", "-0.5", ".5",
// "1.5e3"): no hexadecimal, no "inf" or "nan", nothing that over- or
// underflows. A value that does not read is refused as
// "OPTION VALUE: write ...", saying what to write instead.
namespace resmac::study {

std::optional<std::size_t> read_count(std::string_view text);
std::optional<double> read_decimal(std::string_view text);

// The refusal of an option's value: "OPTION VALUE: ADVICE".
study_error option_refusal(const char* option, const std::string& value, const std::string& advice);

// A memory size: "4G", "512M", "1.5GiB", "800000k" or a number of bytes, above
// 0; K, M, G and T (either case, with "B", "b" or "iB" after them) count in
// powers of 1024.
double parse_memory_size(const std::string& text, const char* option);

// The size of a plot: "W,H" or "WxH", each above 0 and at most 100000, blanks
// allowed around each.
std::pair<double, double> parse_plot_size(const std::string& text, const char* option);

// Share "I/N": I from 0 and below N, N from 1 to max_share_count.
share_slice parse_share(const std::string& text, const char* option);

// "NAME=VALUE", VALUE a number, blanks allowed around it.
std::pair<std::string, double> parse_name_value(const std::string& text, const char* option);

}  // namespace resmac::study
