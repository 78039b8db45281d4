#include "model/handlers/send_request.hpp"

namespace resmac {

template void handle_send_request<backoff_rule>(const event&, mac_system&, event_list&, random_stream&,
                                                const backoff_rule&);

}  // namespace resmac
