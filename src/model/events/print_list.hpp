#pragma once

#include <ostream>

#include "model/core/event.hpp"

namespace resmac {

// Debugging aid: one line per pending event, in execution order, for any list
// that can visit its events in that order (the sorted list, the calendar, the
// arrival tournament).
inline void print_event(std::ostream& out, const event& e) {
    out << "user id=" << e.user_id << "  type=" << static_cast<int>(e.type) << "   time= " << e.time << std::endl;
}

template <typename List>
void print_list(std::ostream& out, const List& list) {
    list.for_each([&](const event& e) { print_event(out, e); });
}

}  // namespace resmac
