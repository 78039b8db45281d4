#pragma once

#include <cstddef>
#include <deque>
#include <limits>
#include <new>

#include "model/core/packet.hpp"

namespace resmac {

// Thrown when a run would hold more packets than its pool may keep.
class packet_limit_reached : public std::bad_alloc {
public:
    const char* what() const noexcept override { return "the packet pool reached its bound"; }
};

// Recycles packet records so that a run in steady state allocates nothing per
// packet. Records live as long as the pool; released ones are handed out again,
// chained through their own `next` link. At most `capacity` records are ever
// made: a run whose queues would hold more stops with packet_limit_reached.
class packet_pool {
public:
    explicit packet_pool(std::size_t capacity = std::numeric_limits<std::size_t>::max()) : capacity_(capacity) {}

    packet* acquire() {
        if (free_ == nullptr) {
            if (storage_.size() >= capacity_) throw packet_limit_reached();
            return &storage_.emplace_back();
        }
        packet* p = free_;
        free_ = p->next;
        *p = packet{};
        return p;
    }
    void release(packet* p) {
        p->next = free_;
        free_ = p;
    }

    // Memory one record takes in the pool, for its bound.
    static constexpr std::size_t bytes_per_packet = sizeof(packet);

private:
    std::size_t capacity_;
    std::deque<packet> storage_;  // a deque never moves its elements
    packet* free_ = nullptr;
};

}  // namespace resmac
