/*
 * Checks a ring of frames that is turned by advance and read through current and ahead, then the
 * order of event times inside one frame. Start times are compared exactly, since the ring and the
 * frame-end events must add up the frame duration in the same way to agree to the last bit. The
 * timeline test builds its times from the frame's start and the request offset D.
 */
#include <gtest/gtest.h>

#include "model/system/frame_window.hpp"
#include "model/core/timeline.hpp"

namespace resmac {
namespace {

TEST(FrameWindow, FramesAreNumberedAndTimedAsRunningSums) {
    frame_window w(3, 2);
    EXPECT_EQ(w.size(), 3u);
    EXPECT_EQ(w.current().frame_number, 0.0);
    EXPECT_EQ(w.current().start_time, 0.0);
    EXPECT_EQ(w.ahead(1)->start_time, 0.001);
    EXPECT_EQ(w.ahead(2)->start_time, 0.002);
    EXPECT_EQ(w.last_frame_number, 2.0);
    EXPECT_EQ(w.last_frame_start, 0.002);
    // With three frames held, the offsets 0 to 2 have one; outside them ahead returns null instead
    // of wrapping round the ring.
    for (int missing : {-1, 3, 1000}) EXPECT_EQ(w.ahead(missing), nullptr) << missing;
}

TEST(FrameWindow, FramesAheadFollowTheCurrentOneAcrossTheRingsEnd) {
    frame_window w(3, 1);
    for (int turned = 0; turned < 7; ++turned) {
        for (int on = 0; on < 3; ++on)
            EXPECT_EQ(w.ahead(on)->frame_number, w.current().frame_number + on) << turned << " " << on;
        EXPECT_EQ(w.ahead(0), &w.current());
        w.advance();
    }
}

TEST(FrameWindow, NewFrameHasEmptySlotsAndNoGrants) {
    frame_window w(2, 3);
    frame& f = w.current();
    for (int s = 1; s <= 3; ++s) {
        // Slots are counted from 1, and all are dirtied first so that a field advance failed to
        // reset would show.
        f.request_slot_count[s] = 2;
        f.request_slot_owner[s] = 7;
        f.data_slot_grant[s] = 1;
    }
    w.advance();
    w.advance();  // frame 2 reuses the storage of frame 0
    const frame& reused = *w.ahead(0);
    EXPECT_EQ(&reused, &f);
    for (int s = 1; s <= 3; ++s) {
        EXPECT_EQ(reused.request_slot_count[s], 0);
        EXPECT_EQ(reused.request_slot_owner[s], 0);
        EXPECT_EQ(reused.data_slot_grant[s], -1);
    }
}

TEST(FrameWindow, FrameThousandStartsAtTheRunningSumNotTheProduct) {
    frame_window w(4, 1);
    while (w.current().frame_number < 1000.0) w.advance();
    // A thousand additions of 0.001 gather rounding error, while the product 1000 * 0.001 would
    // give exactly 1.0.
    EXPECT_EQ(w.current().start_time, 1.0000000000000007);
    // The frame-end events are the same running sum, so they match exactly.
    double frame_end = FRAME_DURATION;
    // The sum begins with one duration, so 999 more additions make 1000 terms.
    for (int i = 1; i < 1000; ++i) frame_end += FRAME_DURATION;
    EXPECT_EQ(frame_end, w.current().start_time);
}

TEST(Timeline, EventsOfOneFrameFallInTheirOrder) {
    // m = 10, k = 20 leaves the smallest offsets that still order the frame.
    const double D = request_subframe_offset(10, 20);
    EXPECT_EQ(D, 0.00022400000000000002);
    const double start = 0.001;
    const double send = start + D;
    const double allocate = first_allocation_time(D, 10) + start;
    const double check = check_result_time(start, D, 10);
    const double departure = departure_event_time(completion_time(start, D));
    EXPECT_LT(start, send);
    EXPECT_LT(send, allocate);
    EXPECT_NEAR(check - allocate, 0.25 * DATA_SLOT_DURATION, 1e-15);
    EXPECT_LT(check, start + FRAME_DURATION);
    // Departures settled in this frame fall before the next frame's requests.
    EXPECT_GT(departure, start + FRAME_DURATION);
    EXPECT_LT(departure, start + FRAME_DURATION + D);
}

}  // namespace
}  // namespace resmac
