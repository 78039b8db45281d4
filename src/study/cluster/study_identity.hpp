#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "study/plan/study_plan.hpp"

namespace resmac::study {

// A 64-bit FNV-1a hash: fixed by its definition, so every machine computes the
// same value for the same bytes.
std::uint64_t fnv1a_hash(std::string_view bytes);

// Sixteen lower-case hexadecimal digits.
std::string hex_text(std::uint64_t value);

// The identity of a study: the hash of its ordered run keys (the eleven
// arguments and the replication of every run, in plan order). Two study files
// with the same runs in the same order have the same identity. A study with a
// precision target counts every point at its maximum of replications.
std::string study_identity(const study_plan& plan);

}  // namespace resmac::study
