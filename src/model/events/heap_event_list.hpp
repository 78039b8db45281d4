#pragma once

#include <cstdint>
#include <vector>

#include "model/events/event_list.hpp"
#include "model/events/event_order.hpp"
#include "model/core/invariants.hpp"

namespace resmac {

// A binary min-heap in one array, keyed on (time, insertion number): earlier
// times first and, among equal times, the later insertion first, which is
// exactly the order of the sorted list.
//   insert:    O(log n) worst case, O(1) on average for random times
//   take_head: O(log n)
//   memory:    one array entry (event + 64-bit insertion number) per pending
//              event; the array only grows, so a run in steady state allocates nothing
class heap_event_list final : public event_list {
public:
    void insert(const event& e) override;
    bool empty() const override { return heap_.empty(); }
    const event& head() override {
        RESMAC_CHECK(!heap_.empty());
        return heap_.front().value;
    }
    event take_head() override;

private:
    struct entry {
        event value;
        std::uint64_t insertion;
    };
    static bool runs_before(const entry& a, const entry& b) {
        return resmac::runs_before(a.value, a.insertion, b.value, b.insertion);
    }

    std::vector<entry> heap_;
    std::uint64_t insertions_ = 0;
};

}  // namespace resmac
