#pragma once

#include <ostream>
#include <vector>

#include "study/compare/comparison.hpp"

namespace resmac::study {

// The differences as an aligned table, each row a point of A (its swept
// values as A names them), a figure, both means, the difference B - A, the
// half-width of its interval at level 1 - alpha, Holm's adjusted p-value and
// "*" where significant; then one line that counts them.
void print_differences(std::ostream& out, const study_plan& a, const std::vector<difference_row>& rows, double alpha);

// The study against the model: mean, 95% half-width, the model's value, the
// relative difference and "*" where it exceeds the tolerance; then one line
// that counts them.
void print_model_differences(std::ostream& out, const study_plan& plan, const std::vector<model_row>& rows,
                             double tolerance);

}  // namespace resmac::study
