#pragma once

#include <cstdio>
#include <cstdlib>

// Invariants of the model that run in a checked build and are compiled out
// otherwise, so they cost nothing where speed is measured. The build option
// RESMAC_CHECKED turns them on (the sanitize preset does). A broken invariant
// means the simulator itself is wrong, not its input: the check names the
// condition and where it sits, on standard error, and aborts.
//
// In a build without checks the condition is not evaluated, only compiled.
namespace resmac {

#if defined(RESMAC_CHECKED) && RESMAC_CHECKED
inline constexpr bool invariants_checked = true;
#else
inline constexpr bool invariants_checked = false;
#endif

[[noreturn]] inline void invariant_broken(const char* condition, const char* file, int line) {
    std::fprintf(stderr, "resmac: invariant broken: %s at %s:%d\n", condition, file, line);
    std::abort();
}

}  // namespace resmac

#if defined(RESMAC_CHECKED) && RESMAC_CHECKED
#define RESMAC_CHECK(condition) \
    ((condition) ? static_cast<void>(0) : ::resmac::invariant_broken(#condition, __FILE__, __LINE__))
#else
#define RESMAC_CHECK(condition) static_cast<void>(sizeof(!(condition)))
#endif
