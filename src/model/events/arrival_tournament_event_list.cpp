/*
 * Files a non-arrival event, recomputing next_other_ only when the back changes.
 */
#include "model/events/arrival_tournament_event_list.hpp"

namespace resmac {

void arrival_tournament_event_list::insert_other(const event& e, std::uint64_t insertion) {
    if (others_.insert(e, insertion)) note_next_other();
}

}  // namespace resmac
