#pragma once

#include <deque>
#include <vector>

#include "model/records.hpp"

namespace resmac {

// Recycles packet records so that a run in steady state allocates nothing per
// packet. Records live as long as the pool; released ones are handed out again.
class packet_pool {
public:
    packet* acquire() {
        if (free_.empty()) return &storage_.emplace_back();
        packet* p = free_.back();
        free_.pop_back();
        *p = packet{};
        return p;
    }
    void release(packet* p) { free_.push_back(p); }

private:
    std::deque<packet> storage_;  // a deque never moves its elements
    std::vector<packet*> free_;
};

}  // namespace resmac
