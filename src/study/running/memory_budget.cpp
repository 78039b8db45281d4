/*
 * Finds out how much memory the process may use and holds runs back until their estimates fit a
 * budget. The least of three system readings, any of which may be missing, is the basis of the
 * default budget. memory_budget keeps the sum of the estimates in flight under a mutex: acquire
 * waits and adds, release subtracts and wakes the waiters. Each acquire therefore needs one
 * release with the same number of bytes.
 */
#include "study/running/memory_budget.hpp"

#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

namespace resmac::study {
namespace {

std::optional<double> available_memory() {
    std::ifstream meminfo("/proc/meminfo");
    for (std::string key; meminfo >> key;) {
        double kibibytes = 0;
        meminfo >> kibibytes;
        if (key == "MemAvailable:") return kibibytes * 1024;
        // Skips the unit and the rest of the line, so that the next read starts at a key.
        meminfo.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
    }
    return std::nullopt;
}

std::optional<double> number_in(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::string text;
    // A file that is missing or empty counts as no limit, as does the word "max", which cgroup v2
    // writes for that.
    if (!(in >> text) || text == "max") return std::nullopt;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // cgroup v1 writes a huge number for "no limit".
    if (*end != '\0' || value <= 0 || value >= 1e18) return std::nullopt;
    return value;
}

// The tightest memory limit of this process's control group and its parents.
std::optional<double> cgroup_limit() {
    std::ifstream cgroups("/proc/self/cgroup");
    std::optional<double> tightest;
    auto consider = [&](std::optional<double> limit) {
        if (limit) tightest = tightest ? std::min(*tightest, *limit) : *limit;
    };
    for (std::string line; std::getline(cgroups, line);) {
        const auto last_colon = line.rfind(':');
        if (last_colon == std::string::npos) continue;
        // The controllers stand between the first and the last colon: "4:memory:/jobs/a" gives
        // "memory" and the group "/jobs/a". In a cgroup v2 line, such as "0::/jobs/a", they are
        // empty.
        const std::string controllers = line.substr(line.find(':') + 1, last_colon - line.find(':') - 1);
        std::filesystem::path group = line.substr(last_colon + 1);
        const bool unified = controllers.empty();
        if (!unified && controllers.find("memory") == std::string::npos) continue;
        const std::filesystem::path root = unified ? "/sys/fs/cgroup" : "/sys/fs/cgroup/memory";
        const char* file = unified ? "memory.max" : "memory.limit_in_bytes";
        // relative_path drops the leading slash, since joining an absolute path would replace
        // root. For /jobs/a the loop reads jobs/a, then jobs, then root itself, where the empty
        // path ends it.
        for (std::filesystem::path at = group.relative_path();; at = at.parent_path()) {
            consider(number_in(root / at / file));
            if (at.empty()) break;
        }
    }
    return tightest;
}

std::optional<double> address_space_limit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return std::nullopt;
    return static_cast<double>(limit.rlim_cur);
}

}  // namespace

std::optional<double> usable_memory_bytes() {
    std::optional<double> least;
    for (const std::optional<double> limit : {available_memory(), cgroup_limit(), address_space_limit()})
        if (limit) least = least ? std::min(*least, *limit) : *limit;
    return least;
}

double default_memory_budget() {
    const std::optional<double> usable = usable_memory_bytes();
    // With an infinite budget the comparison in acquire holds for any finite estimate, so no run
    // waits.
    return usable ? 0.8 * *usable : std::numeric_limits<double>::infinity();
}

// Amounts below 1 GiB are rounded up to whole MiB: 100.2 MiB reads "101 MiB", and a small positive
// amount never reads as 0.
std::string memory_text(double bytes) {
    char text[32];
    if (bytes >= 1024.0 * 1024 * 1024)
        std::snprintf(text, sizeof text, "%.1f GiB", bytes / (1024.0 * 1024 * 1024));
    else
        std::snprintf(text, sizeof text, "%.0f MiB", std::ceil(bytes / (1024.0 * 1024)));
    return text;
}

void memory_budget::acquire(double bytes) {
    std::unique_lock<std::mutex> lock(mutex_);
    // A run alone always fits: the caller starts no run larger than the
    // budget, and rounding must not keep one waiting for ever.
    freed_.wait(lock, [&] { return runs_in_flight_ == 0 || in_flight_ + bytes <= budget_; });
    in_flight_ += bytes;
    ++runs_in_flight_;
}

void memory_budget::release(double bytes) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        in_flight_ -= bytes;
        --runs_in_flight_;
    }
    // Wakes all waiters because their estimates differ: a single one woken might still not fit
    // while another would.
    freed_.notify_all();
}

}  // namespace resmac::study
