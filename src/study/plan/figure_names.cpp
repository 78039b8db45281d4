/*
 * Finds a figure by its exact, case-sensitive name and trims report labels into captions.
 */
#include "study/plan/figure_names.hpp"

namespace resmac::study {

std::optional<figure> find_figure(std::string_view name) {
    for (const figure_info& info : figure_table())
        if (info.name == name) return info.id;
    return std::nullopt;
}

std::string figure_caption(const figure_info& info) {
    // Blanks and "=" are stripped in any mixture; a label made of nothing else becomes empty.
    std::string label(info.label);
    while (!label.empty() && (label.back() == ' ' || label.back() == '=')) label.pop_back();
    return label;
}

}  // namespace resmac::study
