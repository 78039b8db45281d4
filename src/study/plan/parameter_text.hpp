#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "model/tables/parameter_table.hpp"

namespace resmac::study {

// How the study side writes one parameter of a point or run: a choice by its
// name ("linear"), a number by its exact text, and a parameter the point's
// rules do not use as "n/a" (it is held at its default, so that such points
// are one point).
inline constexpr std::string_view not_applicable_text = "n/a";

bool is_applicable(std::size_t parameter, const parameter_values& values);
std::string parameter_text(std::size_t parameter, const parameter_values& values);
// A value on its own, without the point around it: a choice's name or the number.
std::string value_text(std::size_t parameter, double value);

// The value a text gives the parameter: a choice's name, or a number for the
// others; none when the text is neither.
std::optional<double> value_from_text(std::size_t parameter, std::string_view text);

// "backoff = linear, traffic = on-off": the protocol's rules and their values
// where they are not the defaults; "" for none.
std::string rules_text(const parameter_values& values);

}  // namespace resmac::study
