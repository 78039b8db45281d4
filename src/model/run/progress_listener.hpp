#pragma once

namespace resmac {

// Called every so many events with the simulated time reached and the events
// executed so far; a front end can show progress with it.
struct progress_listener {
    virtual ~progress_listener() = default;
    virtual void progress(double simulated_time, double events_executed) = 0;
};

}  // namespace resmac
