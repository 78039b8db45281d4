#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace resmac {

// Integer conversion as the classic C library does it: leading white space and
// a sign are accepted, conversion stops at the first character that is not a
// digit, and a text without a leading number is 0 ("3.7" gives 3). Returns
// nothing when the digits name a value outside the 32-bit signed range.
std::optional<std::int32_t> to_int32(std::string_view text);

// Real conversion as strtod does it: a text without a leading number is 0,
// and "nan", "inf" and overflowing exponents convert to what strtod gives.
double to_real(const char* text);

}  // namespace resmac
