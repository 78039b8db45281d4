#pragma once

namespace resmac {

// Called every so many events with the simulated time reached and the events
// executed so far; a front end can show progress with it, or abandon the run
// by throwing (the run's state is freed as the exception passes).
struct progress_listener {
    virtual ~progress_listener() = default;
    virtual void progress(double simulated_time, double events_executed) = 0;
    // How many events pass between two calls; read once, when the run starts.
    virtual double events_between_calls() const { return 1 << 20; }
};

}  // namespace resmac
