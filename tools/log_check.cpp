// Checks log_of_float, and both block forms the random stream chooses from
// (minus_logs_over_rate: two at a time, and four at a time with AVX2 where
// the processor has it), against MPFR on every float in (0, 1): MPFR rounds
// the exact logarithm to 53 bits, to nearest, which is the double all must
// return. Prints the number of floats where any differs (and the first few),
// and for comparison the same count for the C library's log.
//
//   log_check [threads]        about a billion floats; minutes on four threads
#include <mpfr.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "random/float_log.hpp"

namespace {

constexpr std::uint32_t first_bits = 1;            // the smallest float above 0
constexpr std::uint32_t end_bits = 0x3f800000;     // 1.0f, excluded
constexpr std::uint32_t chunk = 1 << 20;

struct counts {
    std::uint64_t ours = 0, c_library = 0;
};

std::mutex print_lock;

counts check_range(std::uint32_t from, std::uint32_t to, mpfr_t x, mpfr_t y) {
    counts c;
    std::vector<float> floats(to - from);
    for (std::uint32_t b = from; b < to; ++b) std::memcpy(&floats[b - from], &b, sizeof(float));
    // Both block forms: two at a time (any processor) and, where this one
    // has AVX2, four at a time.
    std::vector<double> negated(floats.size()), negated_with_avx2(floats.size());
    resmac::float_log_detail::minus_logs_on_any_processor(floats.data(), negated.data(),
                                                          static_cast<int>(floats.size()), 1.0);
    resmac::float_log_detail::minus_logs_with_avx2(floats.data(), negated_with_avx2.data(),
                                                   static_cast<int>(floats.size()), 1.0);
    for (std::size_t i = 0; i < floats.size(); ++i) {
        const float f = floats[i];
        mpfr_set_d(x, static_cast<double>(f), MPFR_RNDN);
        mpfr_log(y, x, MPFR_RNDN);
        const double exact = mpfr_get_d(y, MPFR_RNDN);
        const double ours = resmac::log_of_float(f);
        if (ours != exact || -negated[i] != exact || -negated_with_avx2[i] != exact) {
            if (++c.ours <= 10) {
                std::lock_guard<std::mutex> hold(print_lock);
                std::printf("mismatch: x = %a: log_of_float %a, block %a, block with AVX2 %a, MPFR %a\n",
                            static_cast<double>(f), ours, -negated[i], -negated_with_avx2[i], exact);
            }
        }
        if (std::log(static_cast<double>(f)) != exact) ++c.c_library;
    }
    return c;
}

}  // namespace

int main(int argc, char** argv) {
    const int threads = argc > 1 ? std::atoi(argv[1]) : 4;
    if (threads < 1 || threads > 256) {
        std::fprintf(stderr, "usage: log_check [threads 1..256]\n");
        return 2;
    }
    std::atomic<std::uint32_t> next{first_bits};
    std::atomic<std::uint64_t> ours{0}, c_library{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&] {
            mpfr_t x, y;
            mpfr_init2(x, 53);  // a float widened to double is exact in 53 bits
            mpfr_init2(y, 53);
            for (;;) {
                const std::uint32_t from = next.fetch_add(chunk);
                if (from >= end_bits) break;
                const std::uint32_t to = end_bits - from < chunk ? end_bits : from + chunk;
                const counts c = check_range(from, to, x, y);
                ours += c.ours;
                c_library += c.c_library;
            }
            mpfr_clear(x);
            mpfr_clear(y);
            mpfr_free_cache();
        });
    for (auto& w : workers) w.join();
    std::printf("floats checked: %u (block forms: two at a time%s)\n", end_bits - first_bits,
                resmac::float_log_detail::processor_has_avx2() ? ", four at a time with AVX2" : "");
    std::printf("log_of_float differs from the correctly rounded log on %llu\n",
                static_cast<unsigned long long>(ours.load()));
    std::printf("the C library's log differs on %llu\n", static_cast<unsigned long long>(c_library.load()));
    return ours.load() == 0 ? 0 : 1;
}
