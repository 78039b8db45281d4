#include "model/handlers/allocate_data_slots.hpp"

namespace resmac {

template void handle_allocate_data_slots<data_slot_scheduler>(const event&, const run_configuration&, frame_window&,
                                                              frame_statistics&, data_slot_scheduler&, random_stream&);

}  // namespace resmac
