#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace resmac::study {

// The word as a POSIX shell reads it back unchanged: as it is when it holds
// only characters no shell treats specially, otherwise in single quotes (a
// quote inside written '\'').
std::string shell_word(std::string_view word);

// The words quoted and joined by blanks.
std::string shell_command(const std::vector<std::string>& words);

}  // namespace resmac::study
