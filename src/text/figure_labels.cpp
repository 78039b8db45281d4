#include "text/figure_labels.hpp"

namespace resmac {

std::string figure_caption(figure f) {
    std::string label(report_label(f));
    while (!label.empty() && (label.back() == ' ' || label.back() == '=')) label.pop_back();
    return label;
}

}  // namespace resmac
