#pragma once

// The simulator's own lines about its arguments: the rejection lines and the
// no-limit notice. The study tool reports the same lines for a refused point.

#include <string>
#include <string_view>

#include "model/tables/parameter_table.hpp"
#include "model/tables/validation.hpp"

namespace resmac {

// The line that refuses a set of arguments, as the simulator writes it.
std::string refusal_line(const refusal& reason);

// The line for an argument that cannot be read: an integer whose digits lie
// outside the 32-bit range, or any argument that holds a control character.
// It shows `as_typed`, the argument as typed (its control characters escaped
// by the caller), where the argument's refusal shows a value.
std::string unrepresentable_line(parameter_id id, std::string_view as_typed);

// Written when R asks for no limit on the attempts (attempts_unlimited).
inline constexpr std::string_view unlimited_attempts_notice =
    "the input value for max_attempt is larger than 100, it is assumed that there is no limit on maximum attempt ";

}  // namespace resmac
