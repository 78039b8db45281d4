/*
 * Tests how several resmac-study processes share one database through the run_claims table, where
 * a row ties a run to a host, a pid and a heartbeat. Some tests play the other owner by writing
 * rows with claim_by_hand; others start the real program or fork a child that is killed. They
 * check that claims of living owners are respected, that claims of dead ones are taken over, and
 * that a run releases its own at the end. Rows can be written by hand only once open_for_writing
 * has made the tables.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sqlite3.h>

#include <chrono>
#include <sstream>
#include <thread>

#include "study/store/result_store.hpp"
#include "study/store/run_claims.hpp"
#include "test_support.hpp"

namespace resmac::study {
namespace {

using testing::run_child;

// A pid that no process has now: that of a child that has exited.
std::int64_t pid_of_an_ended_process() {
    // The child leaves with _exit, so it runs none of the exit handlers and flushes none of the
    // buffers copied from the test process.
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    // Free only because waitpid has collected the child; until then it is a zombie that still
    // occupies its pid.
    return child;
}

std::vector<const planned_run*> pointers_to(const std::vector<planned_run>& runs) {
    std::vector<const planned_run*> pointers;
    // The pointers lead into runs, which must outlive them and not be resized meanwhile.
    for (const planned_run& run : runs) pointers.push_back(&run);
    return pointers;
}

double seconds_ago(double seconds) {
    // Seconds since the epoch by the wall clock, since a steady clock has no common zero between
    // hosts.
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count() - seconds;
}

// Claims `run` for an owner by hand, as another process would have.
void claim_by_hand(const std::filesystem::path& db, const planned_run& run, const std::string& host,
                   std::int64_t pid, double heartbeat) {
    // A rule by its quoted name, as the claims hold it.
    std::string values;
    // The INSERT names no columns, so the values must come in the table's order: the parameters as
    // in parameter_table, then replication, host, pid and heartbeat. std::to_string keeps six
    // decimals: 10 becomes 10.000000, but 1e-7 would become 0.000000 and match no run, so use this
    // for parameters that six decimals hold exactly.
    const parameter_values numbers = values_of(run.parameters);
    for (std::size_t i = 0; i < parameter_count; ++i) {
        const parameter_info& p = parameter_table()[i];
        if (p.kind == parameter_kind::choice)
            values.append("'").append(p.choices[static_cast<std::size_t>(numbers[i])]).append("'");
        else
            values += std::to_string(numbers[i]);
        values += ", ";
    }
    const std::string sql = "INSERT INTO run_claims VALUES (" + values + std::to_string(run.replication) + ", '" +
                            host + "', " + std::to_string(pid) + ", " + std::to_string(heartbeat) + ")";
    sqlite3* handle = nullptr;
    ASSERT_EQ(sqlite3_open(db.c_str(), &handle), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(handle, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(handle);
    sqlite3_close(handle);
}

TEST(run_claims, a_claim_holds_while_its_owner_lives_and_is_void_once_it_is_gone) {
    testing::scratch_directory scratch;
    // Six runs: four get an owner below, and runs 4 and 5 stay free.
    const auto study =
        testing::write_file(scratch / "claims.toml", std::string(testing::quick_base) + "[replications]\ncount = 6\n");
    const study_plan plan = plan_study(read_study_file(study));
    const auto db = scratch / "claims.sqlite";
    result_store::open_for_writing(db);
    const std::string here = claim_owner::this_process().host;
    const std::int64_t living = ::getppid();  // the process that started this test
    struct owner_case {
        const char* what;
        std::string host;
        std::int64_t pid;
        double heartbeat_age;
        bool still_held;
    };
    // On this host the process decides and the heartbeat does not count, hence the ages 3600 and
    // 0. For another host the pid means nothing here, and the heartbeat decides: 5 seconds is
    // fresh, 120 is silent. Pid 1 would be alive on this host, so the last case fails if it is
    // looked up locally.
    const owner_case owners[] = {
        {"a living process on this host", here, living, 3600, true},
        {"a process of this host that has ended", here, pid_of_an_ended_process(), 0, false},
        {"another host with a fresh heartbeat", "elsewhere", 1, 5, true},
        {"another host silent for two minutes", "elsewhere-too", 1, 120, false},
    };
    for (std::size_t i = 0; i < std::size(owners); ++i)
        claim_by_hand(db, plan.runs[i], owners[i].host, owners[i].pid, seconds_ago(owners[i].heartbeat_age));

    std::set<run_identity> taken;
    {
        // The scope matters: the destructor releases the claims, which the count after it relies
        // on.
        run_claims claims(db);
        for (const planned_run* run : claims.claim(pointers_to(plan.runs))) taken.insert(run->identity());
        // Two rows of living owners and four of this one; a void claim is replaced, not added to.
        EXPECT_EQ(testing::raw_value(db, "SELECT count(*) FROM run_claims"), "6");
    }
    for (std::size_t i = 0; i < std::size(owners); ++i)
        EXPECT_EQ(taken.count(plan.runs[i].identity()), owners[i].still_held ? 0u : 1u) << owners[i].what;
    EXPECT_EQ(taken.count(plan.runs[4].identity()), 1u) << "an unclaimed run";
    EXPECT_EQ(testing::raw_value(db, "SELECT count(*) FROM run_claims"), "2") << "released, but for the living";
}

TEST(run_claims, two_runs_at_once_on_one_database_simulate_each_run_once) {
    testing::scratch_directory scratch;
    // Forty runs of some 15 ms each, so that the two overlap.
    const auto study = testing::write_file(scratch / "twice.toml",
                                           std::string(testing::quick_base) +
                                               "[sweep]\nsimulation-time = { from = 100, to = 119, step = 1 }\n"
                                               "[replications]\ncount = 2\n");
    const pid_t first = testing::start_child({RESMAC_STUDY_EXE, "run", study.string(), "-j", "2"},
                                               scratch / "first.out", scratch / "first.err");
    // Started before the first is waited for, since otherwise the two would run one after the
    // other.
    const pid_t second = testing::start_child({RESMAC_STUDY_EXE, "run", study.string(), "-j", "2"},
                                                scratch / "second.out", scratch / "second.err");
    EXPECT_EQ(testing::wait_for_child(first), 0) << testing::read_file(scratch / "first.err");
    EXPECT_EQ(testing::wait_for_child(second), 0) << testing::read_file(scratch / "second.err");

    std::size_t simulated = 0;
    for (const char* name : {"first.out", "second.out"}) {
        const std::string out = testing::read_file(scratch / name);
        const auto at = out.find("simulated ");
        if (at != std::string::npos) {
            std::istringstream line(out.substr(at));
            std::string word, runs, and_word, stored_word;
            std::size_t count = 0, stored = 0;
            // Expects the words of a line such as simulated 23 runs and stored 23; if the wording
            // changes, the numbers are not read and the total below fails.
            line >> word >> count >> runs >> and_word >> stored_word >> stored;
            EXPECT_EQ(count, stored) << out;
            simulated += count;
        } else {
            EXPECT_NE(out.find("nothing to run"), std::string::npos) << out;
        }
    }
    // A run simulated twice would push the sum above 40, though the database would still hold 40.
    EXPECT_EQ(simulated, 40u);
    EXPECT_EQ(result_store::open_existing(scratch / "twice.sqlite").statuses().size(), 40u);
}

// 120 short runs: with two threads they are claimed in several chunks.
std::filesystem::path write_chunked_study(const testing::scratch_directory& scratch) {
    // 20 rates times 2 buffer sizes times 3 replications.
    return testing::write_file(scratch / "chunks.toml", std::string(testing::quick_base) +
                                                            "[sweep]\narrival_rate = { from = 10, to = 200, step = 10 }\n"
                                                            "buffer_size = [5, 10]\n[replications]\ncount = 3\n");
}

std::string first_line_of(const std::string& text) { return text.substr(0, text.find('\n')); }

TEST(run_claims, every_chunk_leaves_alone_the_runs_a_living_owner_has_claimed) {
    testing::scratch_directory scratch;
    const auto study = write_chunked_study(scratch);
    const study_plan plan = plan_study(read_study_file(study));
    ASSERT_EQ(plan.runs.size(), 120u);
    const auto db = scratch / "chunks.sqlite";
    result_store::open_for_writing(db);
    // Every third run, so that the other owner's runs lie in every chunk.
    std::set<run_identity> theirs;
    for (std::size_t i = 0; i < plan.runs.size(); i += 3) {
        // Nobody renews this heartbeat, so the child has to finish while it still counts as fresh.
        claim_by_hand(db, plan.runs[i], "elsewhere", 1, seconds_ago(0));
        theirs.insert(plan.runs[i].identity());
    }
    const auto run = run_child({RESMAC_STUDY_EXE, "run", study.string(), "-j", "2"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(first_line_of(run.out),
              "40 of the 120 runs to do are being run by another resmac-study run on this database; this one takes "
              "the other 80");
    const std::map<run_identity, run_status> stored = result_store::open_existing(db).statuses();
    EXPECT_EQ(stored.size(), 80u);
    for (const auto& [identity, status] : stored) EXPECT_EQ(theirs.count(identity), 0u) << "a run claimed by another";
    EXPECT_EQ(testing::raw_value(db, "SELECT count(*) FROM run_claims WHERE host = 'elsewhere'"), "40");
    EXPECT_EQ(testing::raw_value(db, "SELECT count(*) FROM run_claims"), "40") << "its own claims all released";
}

// Another `run` has claimed every run still to do: this one says so and ends well.
TEST(run_claims, a_run_that_finds_every_remaining_run_claimed_says_so_and_succeeds) {
    struct held_elsewhere {
        const char* replications;
        std::vector<std::string> out;
    };
    // Both cases have 40 points and 3 replications to do first, 120 runs. With a precision target
    // the points are summed up as well, all pending, as no run has finished.
    const held_elsewhere cases[] = {
        {"count = 3\n",
         {"nothing to run: another resmac-study run on this database holds every one of the 120 runs to do"}},
        {"precision = 1e-6\nfigures = [\"total_delay\"]\nmin = 3\nmax = 5\nbatch = 1\n",
         {"nothing to run: another resmac-study run on this database holds every one of the 120 runs to do",
          "points: 0 of 40 reached the target, 0 stopped at max, 40 pending"}},
    };
    for (const held_elsewhere& c : cases) {
        testing::scratch_directory scratch;
        const auto study = testing::write_file(scratch / "held.toml", std::string(testing::quick_base) +
                                                                          "[sweep]\narrival_rate = { from = 10, to = 200, step = 10 }\n"
                                                                          "buffer_size = [5, 10]\n[replications]\n" +
                                                                          c.replications);
        study_plan plan = plan_study(read_study_file(study));
        const auto db = scratch / "held.sqlite";
        result_store::open_for_writing(db);
        // The first round: the whole of a fixed count, `min` replications of a precision target.
        for (const planned_run& run : plan.runs)
            if (run.replication < 3) claim_by_hand(db, run, "elsewhere", 1, seconds_ago(0));
        const auto run = run_child({RESMAC_STUDY_EXE, "run", study.string(), "-j", "2"});
        EXPECT_EQ(run.exit_code, 0) << c.replications << run.err;
        EXPECT_EQ(run.err, "") << c.replications;
        std::vector<std::string> lines;
        std::istringstream in(run.out);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        EXPECT_EQ(lines, c.out) << c.replications;
    }
}

TEST(run_claims, a_run_killed_between_two_chunks_leaves_claims_that_the_next_run_takes_over) {
    testing::scratch_directory scratch;
    const auto study = write_chunked_study(scratch);
    const auto db = scratch / "chunks.sqlite";
    result_store::open_for_writing(db);
    // Tells the parent that the claims are in the database; a kill without this signal could come
    // before them.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t claimer = ::fork();
    if (claimer == 0) {
        // The first two chunks of a run, which is then killed before it claims the next.
        const study_plan plan = plan_study(read_study_file(study));
        // Opened after the fork, because an SQLite connection must not be carried into a child
        // process.
        run_claims claims(db);
        const std::vector<const planned_run*> all = pointers_to(plan.runs);
        // 8 and then 16 claims, the 24 rows counted after the kill.
        const bool claimed = claims.claim(std::span(all).first(8)).size() == 8 &&
                             claims.claim_more(std::span(all).subspan(8, 16)).size() == 16;
        const char done = claimed ? 'y' : 'n';
        // The child then sits in pause with claims still in scope, so its destructor never gets to
        // release them.
        if (::write(ready[1], &done, 1) != 1) ::_exit(1);
        ::pause();
        ::_exit(0);
    }
    ::close(ready[1]);
    char claimed = 0;
    // With the parent's write end closed, a child that dies early gives an end of file here
    // instead of a read that waits for ever.
    ASSERT_EQ(::read(ready[0], &claimed, 1), 1);
    ::close(ready[0]);
    ASSERT_EQ(::kill(claimer, SIGKILL), 0);
    ::waitpid(claimer, nullptr, 0);
    // Checked after the kill, so that a failure does not leave the paused child behind.
    ASSERT_EQ(claimed, 'y');
    ASSERT_EQ(testing::raw_value(db, "SELECT count(*) FROM run_claims"), "24") << "the kill leaves its claims";

    // The killed owner was on this host and has been collected by waitpid, so its 24 claims are
    // void at once, with no wait for the heartbeat to age.
    const auto run = run_child({RESMAC_STUDY_EXE, "run", study.string(), "-j", "2"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(first_line_of(run.out), "120 of 120 runs to do, on 2 threads");
    EXPECT_EQ(testing::raw_value(db, "SELECT count(*) FROM runs"), "120");
    EXPECT_EQ(testing::raw_value(db, "SELECT count(*) FROM run_claims"), "0");
}

}  // namespace
}  // namespace resmac::study
