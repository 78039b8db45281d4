#pragma once

#include <pybind11/pybind11.h>

#include "model/run/progress_listener.hpp"

namespace resmac::python {

// Thrown out of a run when Python has an error set (KeyboardInterrupt from
// a signal, or what the progress callback raised); the caller, holding the
// GIL again, turns it into that error.
struct python_error_set {};

// Watches a run that goes on without the GIL. Every 65536 events (a few
// milliseconds) it takes the GIL back only as long as it needs to let Python
// handle its signals, in the main thread, where Ctrl-C raises
// KeyboardInterrupt, and to call the progress callback, at most ten times a
// second. A run in another thread without a callback is not interrupted and
// never takes the GIL.
class run_watch final : public progress_listener {
public:
    run_watch(pybind11::object callback, bool main_thread);
    void progress(double simulated_time, double events_executed) override;
    double events_between_calls() const override { return 1 << 16; }

private:
    pybind11::object callback_;
    bool main_thread_;
    double last_call_ = 0;  // steady seconds
};

// Whether the calling thread is Python's main thread (the GIL held).
bool in_main_thread();

}  // namespace resmac::python
