/*
 * Exposes the analytic model and two statistical helpers to Python. A call to `model` has its
 * keywords checked by accepted_parameters, then meets two narrower limits of the model itself, and
 * only then reaches predict, which runs without the interpreter lock. The resulting
 * model_prediction goes back as a read-only Prediction object whose getters convert values on
 * access. Its figure properties are generated from figure_table, so they follow that table without
 * a list here.
 */
#include "model_binding.hpp"

#include "model/run/rule_dispatch.hpp"

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include "analytic/model_prediction.hpp"
#include "keyword_arguments.hpp"
#include "numpy_arrays.hpp"
#include "study/statistics/welch_test.hpp"
#include "text/figure_labels.hpp"

namespace resmac::python {
namespace py = pybind11;
using namespace pybind11::literals;
namespace {

// Tests presence, not value: a figure of 0.0 comes back as 0.0, and only an empty optional becomes
// None. Both branches are wrapped as py::object because the conditional needs one common type.
py::object optional_value(std::optional<double> value) {
    return value ? py::object(py::float_(*value)) : py::object(py::none());
}

// Any regime other than saturated reads as "below saturation", so a new enumerator would need its
// own case here.
const char* regime_text(load_regime regime) {
    return regime == load_regime::saturated ? "saturated" : "below saturation";
}

void define_prediction(py::module_& module) {
    py::class_<model_prediction> prediction(
        module, "Prediction",
        "The analytic model's figures for one set of parameters, in the report's units; None where the model "
        "does not cover a figure.");
    for (const figure_info& info : figure_table()) {
        // Each getter captures its own copy of the id, because it is called long after this loop
        // has ended.
        const figure f = info.id;
        const std::string doc = "The model's \"" + figure_caption(f) + "\", or None.";
        prediction.def_property_readonly(
            std::string(info.name).c_str(), [f](const model_prediction& m) { return optional_value(m.value(f)); },
            doc.c_str());
    }
    prediction
        .def_property_readonly(
            "figures",
            [](const model_prediction& m) {
                // Built afresh on each access, so a caller who changes the dict leaves the
                // prediction untouched. Insertion follows figure_table, which gives the dict its
                // order.
                py::dict figures;
                for (const figure_info& info : figure_table()) figures[py::str(info.name)] = optional_value(m.value(info.id));
                return figures;
            },
            "Every figure by its name, in report order; None where the model does not cover it.")
        .def_property_readonly("regime", [](const model_prediction& m) { return regime_text(m.regime); },
                               "\"saturated\" or \"below saturation\".")
        .def_property_readonly("offered_load", [](const model_prediction& m) { return optional_value(m.offered_load); },
                               "lambda * E[T], the offered load against what one user serves.")
        .def_readonly("iterations", &model_prediction::iterations, "Iterations of the fixed point.")
        .def_readonly("converged", &model_prediction::converged, "Whether the fixed point met its tolerance.")
        .def_readonly("mean_attempts", &model_prediction::mean_attempts, "Requests per packet.")
        .def_readonly("max_attempt_loss_prob", &model_prediction::max_attempt_loss_prob,
                      "The report's \"prob of loss due to max attempt exceeded\".")
        .def_property_readonly(
            "uncollided_distribution", [](const model_prediction& m) { return numpy_array(m.uncollided_distribution); },
            "Q[i], i = 0..min(N, m).")
        .def_property_readonly(
            "success_by_attempt", [](const model_prediction& m) { return numpy_array(m.success_by_attempt); },
            "For attempts 1..R, the share of delivered packets delivered at that attempt.")
        .def_property_readonly("attempt_share", [](const model_prediction& m) { return numpy_array(m.attempt_share); },
                               "For attempts 1..R, the share of requests sent as that attempt.")
        .def("__repr__", [](const model_prediction& m) {
            return std::string("<resmac.Prediction ") + regime_text(m.regime) + ", " + std::to_string(m.iterations) +
                   " iterations>";
        });
}

// Takes no level: the caller's level goes to welch_test alone.
study::interval interval_of(const std::vector<double>& samples) { return study::t_interval(samples); }

// Reduces each sample set to an interval before comparing them. An empty result from welch_test
// becomes None rather than an exception, so callers must check before unpacking the four values.
py::object welch(const std::vector<double>& a, const std::vector<double>& b, double level) {
    const std::optional<study::welch_result> r = study::welch_test(interval_of(a), interval_of(b), level);
    if (!r) return py::none();
    return py::make_tuple(r->difference, r->half_width, r->p_value, r->degrees_of_freedom);
}

}  // namespace

void define_model(py::module_& module) {
    // Registered before the function that returns it, so that pybind11 can write the Python class
    // name in that function's signature.
    define_prediction(module);
    // The module must already have this attribute, or the lookup throws. A handle owns no
    // reference, so the lambda below relies on the module to keep the class alive.
    py::handle unlimited_warning = module.attr("UnlimitedAttemptsWarning");
    module.def(
        "model",
        [unlimited_warning](const py::dict& keywords) {
            // May already issue the unlimited-attempts warning, so a call can warn and still be
            // refused by the checks below.
            const run_parameters p = accepted_parameters(keywords, unlimited_warning, "model");
            // The limit is inclusive: N_user equal to largest_model_users is accepted.
            if (p.num_users > largest_model_users)
                throw py::value_error("model(): N_user must be at most " + std::to_string(largest_model_users) +
                                      ", got " + std::to_string(p.num_users));
            if (!uses_model_rules(p))
                throw py::value_error("model(): the analytic model is that of the default rules (binary-exponential "
                                      "backoff, random-order grants, Poisson traffic, no request errors)");
            // By now p is a plain C++ value, so predict can run while other Python threads
            // proceed; it must touch no Python object. The lock is taken back when this scope
            // ends, before pybind11 converts the returned prediction.
            py::gil_scoped_release release;
            return predict(p);
        },
        "keywords"_a, "The model's prediction from a dict of keywords; resmac.model documents them.");
    // The sequences are copied into C++ vectors on the way in, so the caller's lists are never
    // modified.
    module.def("welch_test", &welch, "a"_a, "b"_a, "level"_a,
               "Welch's test of mean(b) - mean(a) over the numbers among the samples: (difference, half-width at "
               "`level`, two-sided p, degrees of freedom), or None with fewer than two numbers on a side.");
    module.def("holm_adjusted", &study::holm_adjusted, "p_values"_a, "Holm's adjusted p-values, in the order given.");
}

}  // namespace resmac::python
