#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "study/plan/study_plan.hpp"
#include "study/store/sqlite_handle.hpp"

namespace resmac::study {

// A process that runs runs of a study.
struct claim_owner {
    std::string host;
    std::int64_t pid = 0;
    static claim_owner this_process();
};

// How often an owner renews its heartbeat, and how old a heartbeat from
// another host may be before its claims are taken as abandoned.
inline constexpr std::chrono::seconds heartbeat_interval{10};
inline constexpr double abandoned_after_seconds = 60;

// The runs this process has taken on, kept in the database (an open
// `run_claims` table, made by `run`) while it works on them, so that another
// `run` on the same database leaves them alone. A claim is void once its
// owner is gone: its process no longer exists on this host, or, from another
// host, its heartbeat is older than a minute. The heartbeat is renewed every
// ten seconds; the claims are released when the object goes.
class run_claims {
public:
    explicit run_claims(const std::filesystem::path& database);
    ~run_claims();
    run_claims(const run_claims&) = delete;
    run_claims& operator=(const run_claims&) = delete;

    // Claims, in one transaction, those of `runs` that are neither stored nor
    // claimed by a live owner, and returns them in their order. Claims whose
    // owner is gone are dropped first, this process's own name included (left
    // by an earlier process of the same pid): so none of its runs may be in
    // flight.
    std::vector<const planned_run*> claim(std::span<const planned_run* const> runs);
    // The same, adding to the runs claimed since then: the owners are not
    // looked at again, and the claims of this process stay.
    std::vector<const planned_run*> claim_more(std::span<const planned_run* const> runs);

private:
    void drop_void_claims();
    bool others_hold_claims();
    std::vector<const planned_run*> take_unclaimed(std::span<const planned_run* const> runs);
    void beat();

    sqlite_connection db_;
    claim_owner me_;
    std::mutex mutex_;  // one user of the connection at a time
    std::condition_variable stop_requested_;
    bool stopping_ = false;
    std::thread heartbeat_;
};

}  // namespace resmac::study
