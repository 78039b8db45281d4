/*
 * Shares planned runs out among processes working on one database, through rows that name the host
 * and pid of the owner and the time of its last heartbeat. claim() removes void claims and then
 * takes what is neither stored nor claimed; claim_more() only takes. A thread renews the heartbeat
 * until the destructor stops it and deletes the claims. mutex_ keeps that thread and the callers
 * from using the connection at once.
 */
#include "study/store/run_claims.hpp"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>

#include <sqlite3.h>

#include "study/store/run_columns.hpp"

namespace resmac::study {
namespace {

// Wall-clock time, since heartbeats are compared between machines and a steady clock has a
// different origin on each.
double seconds_now() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Signal 0 delivers nothing and only checks the pid. EPERM means the process exists but belongs to
// another user.
bool process_exists(std::int64_t pid) { return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM; }

// "c1 IS ?1 AND c2 IS ?2 ..." over the parameters and the replication; IS,
// since in `runs` a parameter the run's rules do not use is NULL.
std::string run_key_condition() {
    std::string condition;
    int index = 1;
    for (const parameter_info& p : parameter_table())
        condition += std::string(p.column) + " IS ?" + std::to_string(index++) + " AND ";
    return condition + "replication = ?" + std::to_string(index);
}

// Fills the placeholders in the order of run_key_condition: the parameters from 1, then the
// replication.
void bind_run_key(sqlite_statement& statement, const planned_run& run, unused_parameters unused) {
    bind_parameters(statement, values_of(run.parameters), 1, unused);
    statement.bind(static_cast<int>(parameter_count) + 1, run.replication);
}

// "?1, ?2, ..., ?count"
std::string placeholders(std::size_t count) {
    std::string marks;
    for (std::size_t i = 1; i <= count; ++i) {
        if (i > 1) marks += ", ";
        marks += '?';
        marks += std::to_string(i);
    }
    return marks;
}

}  // namespace

claim_owner claim_owner::this_process() {
    // One zero byte is held back from gethostname, so a name cut short still ends.
    char host[HOST_NAME_MAX + 1] = {};
    if (::gethostname(host, sizeof host - 1) != 0) host[0] = '\0';
    return {host, static_cast<std::int64_t>(::getpid())};
}

run_claims::run_claims(const std::filesystem::path& database)
    : db_(database, sqlite_connection::mode::create_if_missing), me_(claim_owner::this_process()) {
    // wait_for gives up the mutex while it waits and holds it again during beat(), so a beat
    // cannot fall inside a claim. It returns false when the interval runs out and true once
    // stopping_ is set.
    heartbeat_ = std::thread([this] {
        std::unique_lock<std::mutex> lock(mutex_);
        while (!stop_requested_.wait_for(lock, heartbeat_interval, [this] { return stopping_; })) {
            try {
                beat();
            } catch (const store_error&) {
                // A missed beat only ages the claims; the next one renews them.
            }
        }
    });
}

run_claims::~run_claims() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Set under the mutex, or the thread could test stopping_ just before the change, miss the
        // notification and sleep a whole interval more.
        stopping_ = true;
    }
    stop_requested_.notify_all();
    // After the join no other thread uses db_, so the release below needs no lock.
    heartbeat_.join();
    try {
        sqlite_transaction transaction(db_);
        // Looked up in the same transaction as the delete, so a claim another process adds in
        // between cannot be wiped with the rest.
        if (others_hold_claims()) {
            sqlite_statement release(db_, "DELETE FROM run_claims WHERE host = ?1 AND pid = ?2");
            release.bind(1, std::string_view(me_.host));
            release.bind(2, me_.pid);
            release.step();
        } else {
            // Emptied whole, the table gives its pages back at once, without
            // a look at each row: several times faster for a large study.
            db_.execute("DELETE FROM run_claims");
        }
        transaction.commit();
    } catch (const store_error&) {
        // Claims left behind are void once this process is gone.
    }
}

bool run_claims::others_hold_claims() {
    sqlite_statement others(db_, "SELECT 1 FROM run_claims WHERE host <> ?1 OR pid <> ?2 LIMIT 1");
    others.bind(1, std::string_view(me_.host));
    others.bind(2, me_.pid);
    return others.step();
}

// Expects mutex_ to be held. One UPDATE renews all claims of this process, and with none it
// changes nothing.
void run_claims::beat() {
    sqlite_statement renew(db_, "UPDATE run_claims SET heartbeat = ?1 WHERE host = ?2 AND pid = ?3");
    renew.bind(1, seconds_now());
    renew.bind(2, std::string_view(me_.host));
    renew.bind(3, me_.pid);
    renew.step();
}

// Owners on this host are judged by whether their process exists, however old the heartbeat; those
// elsewhere by the age of their newest one. Claims under this process's own name go too, even
// those it took itself, so claim() belongs at the start and claim_more() after it.
void run_claims::drop_void_claims() {
    std::vector<claim_owner> gone;
    {
        sqlite_statement owners(db_, "SELECT host, pid, max(heartbeat) FROM run_claims GROUP BY host, pid");
        const double now = seconds_now();
        while (owners.step()) {
            const claim_owner owner{owners.text(0), owners.integer(1)};
            const bool here = owner.host == me_.host;
            // A claim under this process's own name is left from an earlier
            // process that had the same pid.
            const bool same_as_me = here && owner.pid == me_.pid;
            if (same_as_me || (here ? !process_exists(owner.pid) : now - owners.real(2) > abandoned_after_seconds))
                gone.push_back(owner);
        }
    }
    sqlite_statement drop(db_, "DELETE FROM run_claims WHERE host = ?1 AND pid = ?2");
    for (const claim_owner& owner : gone) {
        drop.bind(1, std::string_view(owner.host));
        drop.bind(2, owner.pid);
        drop.step();
        drop.reset();
    }
}

std::vector<const planned_run*> run_claims::claim(std::span<const planned_run* const> runs) {
    std::lock_guard<std::mutex> lock(mutex_);
    sqlite_transaction transaction(db_);
    drop_void_claims();
    std::vector<const planned_run*> mine = take_unclaimed(runs);
    transaction.commit();
    return mine;
}

std::vector<const planned_run*> run_claims::claim_more(std::span<const planned_run* const> runs) {
    std::lock_guard<std::mutex> lock(mutex_);
    sqlite_transaction transaction(db_);
    std::vector<const planned_run*> mine = take_unclaimed(runs);
    transaction.commit();
    return mine;
}

std::vector<const planned_run*> run_claims::take_unclaimed(std::span<const planned_run* const> runs) {
    sqlite_statement stored(db_, ("SELECT 1 FROM runs WHERE " + run_key_condition()).c_str());
    std::string columns;
    for (const parameter_info& p : parameter_table()) columns += std::string(p.column) + ", ";
    // With 20 parameters the replication is placeholder 21, so the host is 22, the pid 23 and the
    // heartbeat 24.
    const int after_key = static_cast<int>(parameter_count) + 2;
    sqlite_statement take(db_, ("INSERT INTO run_claims (" + columns + "replication, host, pid, heartbeat) VALUES (" +
                                placeholders(parameter_count + 4) + ") ON CONFLICT DO NOTHING")
                                   .c_str());
    const double now = seconds_now();
    std::vector<const planned_run*> mine;
    for (const planned_run* run : runs) {
        bind_run_key(stored, *run, unused_parameters::null);
        // Any stored row counts as done, a failed run's too.
        const bool done = stored.step();
        stored.reset();
        if (done) continue;
        // Not NULL here: SQLite treats NULLs in a unique key as different, so a second claim of
        // the same run would not conflict.
        bind_run_key(take, *run, unused_parameters::at_default);
        take.bind(after_key, std::string_view(me_.host));
        take.bind(after_key + 1, me_.pid);
        take.bind(after_key + 2, now);
        take.step();
        take.reset();
        // An insert that met a conflict changes 0 rows, so the run is someone else's, or came
        // earlier in `runs`.
        if (sqlite3_changes(db_.handle()) == 1) mine.push_back(run);
    }
    return mine;
}

}  // namespace resmac::study
