/*
 * Moves the shared frame window on, which changes what `current()` returns to later handlers.
 */
#include "model/handlers/handlers.hpp"

namespace resmac {

void handle_frame_end(const event&, frame_window& frames) { frames.advance(); }

}  // namespace resmac
