#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace resmac {

// The name among `names` that `given` most likely meant to be: the one fewest
// edits away (an insertion, a deletion, a change of one character or a swap
// of two neighbours), with '-' and '_' taken as the same and case ignored;
// none when even that one needs more edits than a third of its length (at
// least two).
std::optional<std::string> closest_name(std::string_view given, const std::vector<std::string>& names);

}  // namespace resmac
