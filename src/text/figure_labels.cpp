/*
 * Joins a figure's caption with its unit, leaving out the parentheses when the unit is empty.
 */
#include "text/figure_labels.hpp"

namespace resmac {

std::string figure_caption(figure f) {
    std::string caption(figure_labels[index_of(f)].caption);
    const std::string_view unit = figure_row(f).unit;
    if (!unit.empty()) caption += " (" + std::string(unit) + ")";
    return caption;
}

}  // namespace resmac
