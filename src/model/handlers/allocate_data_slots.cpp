/*
 * Emits the handler body that the header's extern template declaration tells including files not
 * to instantiate themselves.
 */
#include "model/handlers/allocate_data_slots.hpp"

namespace resmac {

template void handle_allocate_data_slots<data_slot_scheduler, perfect_channel>(
    const event&, const run_configuration&, frame_window&, frame_statistics&, const user_queues&,
    data_slot_scheduler&, perfect_channel&, random_stream&);

}  // namespace resmac
