/*
 * Instantiates the result handler for perfect_channel on two event lists, whose full definitions
 * are included because the body calls `insert` on them. Other combinations are instantiated where
 * they are used.
 */
#include "model/handlers/check_result.hpp"

#include "model/events/arrival_tournament_event_list.hpp"
#include "model/events/calendar_event_list.hpp"

namespace resmac {

template void handle_check_result<perfect_channel>(const event&, mac_system&, arrival_tournament_event_list&,
                                                   const perfect_channel&);
template void handle_check_result<perfect_channel>(const event&, mac_system&, calendar_event_list&,
                                                   const perfect_channel&);

}  // namespace resmac
