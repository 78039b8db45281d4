/*
 * Lets Python interrupt or follow a run that goes on without the GIL: progress() takes the GIL for
 * a signal check or a due callback, and ends the run with python_error_set while the error itself
 * stays in Python's indicator.
 */
#include "run_watch.hpp"

#include <chrono>

namespace resmac::python {
namespace py = pybind11;
namespace {

constexpr double seconds_between_callbacks = 0.1;

double steady_seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

run_watch::run_watch(py::object callback, bool main_thread)
    : callback_(std::move(callback)), main_thread_(main_thread), last_call_(steady_seconds()) {}

void run_watch::progress(double simulated_time, double events_executed) {
    const bool call_back = !callback_.is_none() && steady_seconds() - last_call_ >= seconds_between_callbacks;
    if (!main_thread_ && !call_back) return;
    py::gil_scoped_acquire gil;
    if (main_thread_ && PyErr_CheckSignals() != 0) throw python_error_set{};
    if (!call_back) return;
    // Set before the callback runs, so the time a slow callback takes counts towards the next
    // wait.
    last_call_ = steady_seconds();
    try {
        callback_(simulated_time, static_cast<long long>(events_executed));
    } catch (py::error_already_set& error) {
        // Catching took the error out of Python's indicator; the caller needs it back there.
        error.restore();
        throw python_error_set{};
    }
}

bool in_main_thread() {
    const py::module_ threading = py::module_::import("threading");
    return threading.attr("current_thread")().is(threading.attr("main_thread")());
}

}  // namespace resmac::python
