#pragma once

#include <string>

#include "study/reports/plot.hpp"
#include "study/reports/warmup.hpp"

namespace resmac::study {

// The gnuplot script that draws one point's averaged time series of `figure`
// against time, with the study's transient time and the suggested transient
// as vertical lines; data inline, like gnuplot_script.
std::string series_gnuplot_script(const study_plan& plan, const point_warmup& point, const series_figure& figure,
                                  const plot_request& request);

}  // namespace resmac::study
