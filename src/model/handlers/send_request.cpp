/*
 * Instantiates the SEND_REQUEST handler with backoff_rule for two event lists. Each pair needs its
 * own line here to match an extern declaration in the header, which suppresses implicit
 * instantiation.
 */
#include "model/handlers/send_request.hpp"

#include "model/events/arrival_tournament_event_list.hpp"
#include "model/events/calendar_event_list.hpp"

namespace resmac {

template void handle_send_request<backoff_rule>(const event&, mac_system&, arrival_tournament_event_list&,
                                                random_stream&, const backoff_rule&);
template void handle_send_request<backoff_rule>(const event&, mac_system&, calendar_event_list&, random_stream&,
                                                const backoff_rule&);

}  // namespace resmac
