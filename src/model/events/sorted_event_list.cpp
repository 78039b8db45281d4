/*
 * Each node belongs to the list from its allocation in insert to its deletion in take_head, which
 * the destructor repeats until none remain.
 */
#include "model/events/sorted_event_list.hpp"

#include "model/events/event_order.hpp"

namespace resmac {

sorted_event_list::~sorted_event_list() {
    while (head_ != nullptr) take_head();
}

void sorted_event_list::insert(const event& e) { link_in_time_order(head_, new node{e, nullptr}); }

event sorted_event_list::take_head() {
    RESMAC_CHECK(head_ != nullptr);
    node* n = head_;
    head_ = n->next;
    const event e = n->value;
    delete n;
    return e;
}

}  // namespace resmac
