// The fast event lists, and either numbering of the users' rows, must give
// exactly the reports of the sorted list.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <sstream>
#include <string>

#include "../support/capture.hpp"
#include "model/events/arrival_tournament_event_list.hpp"
#include "model/events/calendar_event_list.hpp"
#include "model/events/event_list_choice.hpp"
#include "model/run/driver.hpp"
#include "model/events/heap_event_list.hpp"
#include "model/events/short_array_event_list.hpp"
#include "model/run/simulation.hpp"
#include "model/tables/validation.hpp"
#include "model/events/sorted_event_list.hpp"
#include "text/report.hpp"

namespace resmac {
namespace {

// A run that stopped early has no report, so its messages alone are compared; otherwise they come
// first and the report follows.
std::string report_of(const run_results& r) {
    std::ostringstream out;
    for (const auto& message : r.diagnostics) out << message << "\n";
    if (!r.stopped_early) print_report(out, r);
    return out.str();
}

std::string report_with(const run_parameters& p, event_list& events) { return report_of(simulate_with(p, events)); }
std::string simulated_report(const run_parameters& p) { return report_of(simulate(p)); }

// The sorted list's report is the reference for all the others. Comparing text means that any
// difference that shows in a printed figure or message fails, and the label tells which parameters
// caused it.
void expect_same_reports(const run_parameters& p, const std::string& label) {
    sorted_event_list list;
    heap_event_list heap;
    calendar_event_list calendar = calendar_event_list::for_run(p);
    short_array_event_list short_array;
    arrival_tournament_event_list tournament(p.num_users);
    const std::string from_list = report_with(p, list);
    // Two empty reports would count as equal, so without this check a run that printed nothing
    // could pass.
    ASSERT_FALSE(from_list.empty());
    EXPECT_EQ(report_with(p, heap), from_list) << "heap: " << label;
    EXPECT_EQ(report_with(p, calendar), from_list) << "calendar: " << label;
    EXPECT_EQ(report_with(p, short_array), from_list) << "short array: " << label;
    EXPECT_EQ(report_with(p, tournament), from_list) << "arrival tournament: " << label;
    EXPECT_EQ(simulated_report(p), from_list) << "the list the run chooses: " << label;
    // Rows numbered either way, whichever the run would choose.
    for (const row_numbering numbering : {row_numbering::by_first_use, row_numbering::by_id}) {
        // Built anew for each numbering, so that no run starts with a calendar already used by
        // another.
        calendar_event_list again = calendar_event_list::for_run(p);
        EXPECT_EQ(report_of(simulate_with(p, again, numbering)), from_list)
            << "rows numbered " << (numbering == row_numbering::by_id ? "by user" : "by first use") << ": " << label;
    }
}

// Takes only lines that parse_arguments accepts, because the result is dereferenced without a
// test. Whatever it prints, such as the notice, is dropped.
run_parameters from_arguments(const std::string& line) {
    const auto words = resmac::testing::split_words(line);
    std::vector<const char*> argv{"resmac"};
    for (const auto& w : words) argv.push_back(w.c_str());
    std::ostringstream out, err;
    return *parse_arguments(static_cast<int>(argv.size()), argv.data(), out, err);
}

TEST(Engines, AgreeOnEveryReferenceCase) {
    for (const char* name : {"moderate", "unlimited", "single-attempt", "wide-window", "uneven-rows", "saturated",
                             "light-load"}) {
        const std::string args =
            resmac::testing::read_file(std::string(RESMAC_REFERENCE_DIR) + "/" + name + ".args");
        expect_same_reports(from_arguments(args), name);
    }
}

TEST(Engines, AgreeOnRandomValidParameterSets) {
    // The fixed seed gives the same sets on each run with the same standard library, so a failure
    // can be repeated.
    std::mt19937 gen(20261223);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(gen); };
    int compared = 0;
    // Sets that get refused are not counted, so the loop goes on until 40 have really been
    // compared.
    while (compared < 40) {
        run_parameters p;
        p.initial_window = pick(1, 16);
        p.truncation_number = pick(0, 4);
        // About one set in four has no limit on attempts.
        p.max_attempt = pick(0, 3) == 0 ? 100 : pick(1, 8);
        // Mostly few users; some a few hundred, some just below the choice's
        // border and some just beyond it.
        const int border = arrival_tournament_max_users;
        // Of the eight equally likely values, 0 goes beyond the border, 1 stays at it or up to 40
        // below, 2 gives 61 to 512 users, and the other five give at most 60.
        const int population = pick(0, 7);
        p.num_users = population == 0   ? pick(border + 1, border + 40)
                      : population == 1 ? pick(border - 40, border)
                      : population == 2 ? pick(61, 512)
                                        : pick(1, 60);
        p.num_request_slots = pick(1, 12);
        p.num_data_slots = pick(1, 10);
        p.buffer_size = pick(1, 12);
        // Uniform in the logarithm, so 5 to 50 packets a second is as likely as 1000 to 10000; a
        // plain uniform choice would hardly ever give a low rate.
        p.arrival_rate = std::exp(std::uniform_real_distribution<double>(std::log(5.0), std::log(1e5))(gen));
        // The sorted list walks over every pending arrival: near the border
        // the users together send about as many as a few of them do below.
        p.arrival_rate = std::min(p.arrival_rate, (population <= 1 ? 2e4 : 2e6) / p.num_users);
        p.seed = -pick(1, 1000000);
        p.transient_time = pick(1, 20) * 0.01;
        // At least 0.01 s is added, so the simulation time always exceeds the transient time.
        p.simulation_time = p.transient_time + pick(1, 30) * 0.01;
        // Independent picks can clash, for example more request slots than W_0 * 2^r; such a set
        // is dropped and new values are drawn.
        if (first_refusal(p)) continue;
        std::ostringstream label;
        label << p.initial_window << ' ' << p.truncation_number << ' ' << p.max_attempt << ' ' << p.num_users << ' '
              << p.num_request_slots << ' ' << p.num_data_slots << ' ' << p.buffer_size << ' ' << p.arrival_rate
              << ' ' << p.seed << ' ' << p.transient_time << ' ' << p.simulation_time;
        expect_same_reports(p, label.str());
        ++compared;
    }
}

}  // namespace
}  // namespace resmac
