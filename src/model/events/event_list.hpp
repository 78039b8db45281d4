#pragma once

#include "model/core/event.hpp"

namespace resmac {

// The pending events of a run, in the order they are to be executed:
// ascending time, and among equal times the most recently inserted first.
// That tie rule is part of the model's behaviour (the order of the initial
// events and of successors depends on it), so every implementation keeps it.
class event_list {
public:
    virtual ~event_list() = default;

    virtual void insert(const event& e) = 0;
    virtual bool empty() const = 0;
    // The next event to execute; the list must not be empty.
    virtual const event& head() = 0;
    // Removes and returns the next event; the list must not be empty.
    virtual event take_head() = 0;
};

}  // namespace resmac
