#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

#include "model/core/invariants.hpp"
#include "model/core/event.hpp"
#include "model/memory/large_table_allocator.hpp"

namespace resmac {

// The pending arrivals of users 1..N, at most one per user, in a tournament
// (a winner tree): each node holds the key of the arrival that runs first in
// its subtree, so the root holds the next arrival. A user's new arrival
// replays the matches on its path to the root, one per level.
//
// A key is one 128-bit number that orders arrivals as every event list does
// (ascending time, among equal times the later insertion first) and names the
// user: high half the time's bits, mapped so that unsigned order is the order
// of the times; low half the insertion number counted down from the top, then
// the user. A match is then one unsigned comparison and a conditional move, so
// the place of a new arrival among the others costs no mispredicted branch,
// and the chain of matches stays short. The next arrival is read back from
// the root's key, kept apart from the tree, so the run's next event does not
// wait on memory just written. (A time of -0 comes back as 0, the same time.)
//   put:       O(log N), log2 N matches
//   take_head: O(1); the leaf is emptied when anything else is next asked of
//              the tree, and not at all when the same user's next arrival is
//              put first (the case in a run)
//   memory:    per user two to four 16-byte keys (the leaves are a power of
//              two)
// The caller numbers the insertions from 1 on, below insertion_limit().
class arrival_tournament {
public:
    explicit arrival_tournament(int num_users)
        : num_users_(num_users),
          user_bits_(std::bit_width(static_cast<unsigned>(num_users))),
          leaves_(std::bit_ceil(static_cast<unsigned>(num_users < 1 ? 1 : num_users))),
          keys_(2 * leaves_, empty_key),
          last_insertion_(insertion_limit() - 1),
          user_mask_((std::uint64_t{1} << user_bits_) - 1) {}

    bool empty() const { return count_ == 0; }
    // The user of the next arrival; the tree must not be empty.
    int next_user() const {
        RESMAC_CHECK(count_ > 0);
        return user_of(root_);
    }
    std::uint64_t insertion_limit() const { return std::uint64_t{1} << (64 - user_bits_); }

    // The place in the order of an event at `time` inserted as number
    // `insertion`: a key that names no user, comparable with the arrivals'.
    using order_key = unsigned __int128;
    static constexpr order_key after_everything = ~order_key{0};
    order_key place_of(double time, std::uint64_t insertion) const { return key_of(time, insertion, nobody); }

    // The user must be one of 1..N with no arrival pending.
    void put(const event& e, std::uint64_t insertion) {
        const int u = e.user_id;
        RESMAC_CHECK(1 <= u && u <= num_users_);
        RESMAC_CHECK(0 < insertion && insertion < insertion_limit());
        if (taken_ != u) settle();
        RESMAC_CHECK(keys_[leaf_of(u)] == empty_key || taken_ == u);
        RESMAC_CHECK(e.type == event_type::PACKET_ARRIVAL);
        taken_ = nobody;
        ++count_;
        replay(leaf_of(u), key_of(e.time, insertion, u));
    }

    // The next arrival; the tree must not be empty.
    const event& head() {
        RESMAC_CHECK(count_ > 0);
        settle();
        head_ = event_of(root_);
        return head_;
    }
    // True when the next arrival runs before the event at `place`; false
    // when the tree is empty.
    bool head_runs_before(order_key place) {
        settle();
        return root_ < place;
    }

    event take_head() {
        RESMAC_CHECK(count_ > 0);
        settle();
        taken_ = user_of(root_);
        --count_;
        return event_of(root_);
    }
    // Takes the next arrival into `next` when it falls at or before `end`;
    // the tree must not be empty.
    bool take_head_until(double end, event& next) {
        RESMAC_CHECK(count_ > 0);
        settle();
        const event e = event_of(root_);
        if (!(e.time <= end)) return false;
        taken_ = e.user_id;
        --count_;
        // Field by field: the type, a constant, is then stored at once, and
        // the caller's dispatch on it need not wait for the time to be
        // decoded (as it would behind one wide store of the whole event).
        next.type = event_type::PACKET_ARRIVAL;
        next.time = e.time;
        next.user_id = e.user_id;
        return true;
    }

    // True when the tree holds together: every inner key the earlier of its
    // children's, the root kept apart equal to the tree's, each leaf empty or
    // holding an arrival of its own user numbered within the limit, and the
    // count matching the leaves (the arrival taken last may still sit in its
    // leaf). A walk over the whole tree: the checked build runs it now and
    // then, and a debugger or a test whenever it likes.
    bool verify() const {
        for (unsigned at = 1; at < leaves_; ++at)
            if (keys_[at] != std::min(keys_[2 * at], keys_[2 * at + 1])) return false;
        if (keys_[1] != root_ || taken_ < nobody || taken_ > num_users_) return false;
        int held = 0;
        for (int u = 1; u <= static_cast<int>(leaves_); ++u) {
            const key k = keys_[leaf_of(u)];
            if (k == empty_key) continue;
            if (u > num_users_ || user_of(k) != u || later_first_of(k) >= insertion_limit() - 1) return false;
            ++held;
        }
        if (taken_ != nobody && keys_[leaf_of(taken_)] == empty_key) return false;
        return count_ == held - (taken_ != nobody ? 1 : 0);
    }

    // Visits the pending arrivals, by user, each with its insertion number.
    template <typename Visit>
    void for_each_numbered(Visit visit) const {
        for (int u = 1; u <= num_users_; ++u) {
            const key k = keys_[leaf_of(u)];
            if (k != empty_key && u != taken_) visit(event_of(k), insertion_limit() - 1 - later_first_of(k));
        }
    }

private:
    // Lets a test break the tree on purpose, to see verify() catch it.
    friend struct arrival_tournament_probe;

    using key = order_key;
    static constexpr int nobody = 0;
    static constexpr key empty_key = ~key{0};  // after every arrival, even one at an infinite time

    // The bits of a time as an unsigned number in the order of the times:
    // the positive ones with the sign bit set, the negative ones negated, so
    // that they fall below in reverse and -0 lands on +0. Integer steps only:
    // the time of a new arrival is on the run's critical path. In a run every
    // arrival time is positive, which makes it one step behind a branch that
    // always goes the same way.
    static std::uint64_t ordered_bits(double time) {
        const auto bits = std::bit_cast<std::uint64_t>(time);
        if (static_cast<std::int64_t>(bits) >= 0) [[likely]]
            return bits | sign_bit;
        return 0 - bits;  // -0 lands on 0, and larger magnitudes lower
    }
    static constexpr std::uint64_t sign_bit = std::uint64_t{1} << 63;
    key key_of(double time, std::uint64_t insertion, int u) const {
        const std::uint64_t later_first = last_insertion_ - insertion;
        return (key{ordered_bits(time)} << 64) | (later_first << user_bits_) | static_cast<std::uint64_t>(u);
    }
    // The arrival a key stands for: the mapping of the time is undone.
    event event_of(key k) const {
        const auto bits = static_cast<std::uint64_t>(k >> 64);
        const std::uint64_t time_bits = static_cast<std::int64_t>(bits) < 0 ? bits ^ sign_bit : 0 - bits;
        return {event_type::PACKET_ARRIVAL, std::bit_cast<double>(time_bits), user_of(k)};
    }
    std::uint64_t later_first_of(key k) const { return static_cast<std::uint64_t>(k) >> user_bits_; }
    int user_of(key k) const { return static_cast<int>(static_cast<std::uint64_t>(k) & user_mask_); }
    unsigned leaf_of(int u) const { return leaves_ + static_cast<unsigned>(u) - 1; }

    // Empties the leaf of an arrival taken off, unless its user's next one
    // has taken its place.
    void settle() {
        if (taken_ == nobody) return;
        const int u = taken_;
        taken_ = nobody;
        replay(leaf_of(u), empty_key);
    }

    // The walk up counts in bytes: a node's sibling and parent are then one
    // instruction each away, where indices take a shift more for every access.
    void replay(unsigned at, key k) {
        constexpr std::size_t width = sizeof(key);
        auto* const nodes = reinterpret_cast<unsigned char*>(keys_.data());
        std::size_t offset = at * width;
        std::memcpy(nodes + offset, &k, width);
        while (offset > width) {
            key rival;
            std::memcpy(&rival, nodes + (offset ^ width), width);
            k = rival < k ? rival : k;
            offset = (offset >> 1) & ~(width - 1);
            std::memcpy(nodes + offset, &k, width);
        }
        root_ = k;
    }

    int num_users_;
    int user_bits_;               // the low bits of a key that name its user
    unsigned leaves_;             // a power of two, at least N
    // [1, leaves_): inner nodes, root at 1; then leaf u at leaves_ + u - 1.
    // Aligned to a cache line, so that a node and its sibling share one.
    std::vector<key, large_table_allocator<key>> keys_;
    key root_ = empty_key;        // keys_[1], kept apart so that the next event need not wait for memory
    event head_;                  // the last head() handed out
    std::uint64_t last_insertion_;  // insertion_limit() - 1
    std::uint64_t user_mask_;       // the bits of a key that name its user
    int count_ = 0;
    int taken_ = nobody;          // user whose arrival was taken off and whose leaf still holds it
};

}  // namespace resmac
