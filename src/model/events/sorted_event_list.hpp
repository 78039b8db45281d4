#pragma once

#include "model/events/event_list.hpp"
#include "model/core/invariants.hpp"

namespace resmac {

// The reference implementation: a singly linked list kept sorted by time,
// each pending event in a node of its own, allocated on insertion and freed
// when it is taken.
//   insert:    O(n), a walk from the head to the first event at or after the new time
//   take_head: O(1)
//   memory:    one heap-allocated node (event + link) per pending event
// A new event goes in front of the first event whose time is equal or later,
// so among equal times the last one inserted comes first.
class sorted_event_list final : public event_list {
public:
    sorted_event_list() = default;
    sorted_event_list(const sorted_event_list&) = delete;
    sorted_event_list& operator=(const sorted_event_list&) = delete;
    ~sorted_event_list() override;

    void insert(const event& e) override;
    bool empty() const override { return head_ == nullptr; }
    const event& head() override {
        RESMAC_CHECK(head_ != nullptr);
        return head_->value;
    }
    event take_head() override;

    // Visits the pending events in execution order (print_list.hpp dumps them).
    template <typename Visit>
    void for_each(Visit visit) const {
        for (const node* n = head_; n != nullptr; n = n->next) visit(n->value);
    }

private:
    struct node {
        event value;
        node* next = nullptr;
    };
    node* head_ = nullptr;
};

}  // namespace resmac
