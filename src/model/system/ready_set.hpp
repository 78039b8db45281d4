#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace resmac {

// Users 1..N that wait for the next SEND_REQUEST, each at most once, visited
// in increasing order. A bit per user, and a summary bit per 64 users that
// says which words hold any, so that the users come out in order without
// sorting them:
//   cost: add O(1); a visit reads one summary word per 4096 users and then
//         one step per user listed
//   memory: about N / 8 bytes
class ready_set {
public:
    explicit ready_set(int num_users)
        : words_(static_cast<std::size_t>(num_users) / 64 + 1, 0), summary_(words_.size() / 64 + 1, 0) {}

    void add(int user) {
        const auto word = static_cast<std::size_t>(user) / 64;
        words_[word] |= std::uint64_t{1} << (static_cast<unsigned>(user) % 64);
        summary_[word / 64] |= std::uint64_t{1} << (word % 64);
    }

    // Calls visit(user) for every user listed, in increasing order; the set
    // is empty afterwards. `visit` must not add users (the handlers add none
    // while the senders are served): whether such a user came out in this
    // visit or the next would depend on where the visit had got to.
    template <typename Visit>
    void visit_in_order_and_clear(Visit&& visit) {
        for (std::size_t s = 0; s < summary_.size(); ++s) {
            for (std::uint64_t words = std::exchange(summary_[s], 0); words != 0; words &= words - 1) {
                const std::size_t word = s * 64 + static_cast<std::size_t>(std::countr_zero(words));
                for (std::uint64_t users = std::exchange(words_[word], 0); users != 0; users &= users - 1)
                    visit(static_cast<int>(word * 64 + static_cast<std::size_t>(std::countr_zero(users))));
            }
        }
    }

    void clear() {
        visit_in_order_and_clear([](int) {});
    }

private:
    std::vector<std::uint64_t> words_;    // bit u % 64 of word u / 64: user u is listed
    std::vector<std::uint64_t> summary_;  // bit w % 64 of word w / 64: word w may hold a user
};

}  // namespace resmac
