#pragma once

namespace resmac {

// One MAC frame. The per-slot arrays have m + 1 entries indexed by request
// slot 1..m (entry 0 is never read); their storage belongs to the frame window.
struct frame {
    double frame_number = 0;  // a whole number: frames are looked up by exact equality
    double start_time = 0;
    int* request_slot_count = nullptr;  // requests sent into slot s
    int* request_slot_owner = nullptr;  // last user that booked slot s, 0 for none
    // Data slot (1..k) granted to the request in slot s, -1 for none. A user
    // books at most one slot of a frame, so this is the user's grant too.
    int* data_slot_grant = nullptr;
};

}  // namespace resmac
