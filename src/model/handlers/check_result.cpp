#include "model/handlers/check_result.hpp"

namespace resmac {

template void handle_check_result<perfect_channel>(const event&, mac_system&, event_list&, const perfect_channel&);

}  // namespace resmac
