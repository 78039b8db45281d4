// log_of_float against MPFR's correctly rounded logarithm. tools/log_check
// goes through every float in (0, 1); this goes through a sample of them and
// the floats where the computation changes course.
#include "random/float_log.hpp"

#include <gtest/gtest.h>
#include <mpfr.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace resmac {
namespace {

class correctly_rounded_log {
public:
    correctly_rounded_log() {
        mpfr_init2(x_, 53);
        mpfr_init2(y_, 53);
    }
    ~correctly_rounded_log() {
        mpfr_clear(x_);
        mpfr_clear(y_);
    }
    double operator()(float f) {
        mpfr_set_d(x_, static_cast<double>(f), MPFR_RNDN);
        mpfr_log(y_, x_, MPFR_RNDN);
        return mpfr_get_d(y_, MPFR_RNDN);
    }

private:
    mpfr_t x_, y_;
};

// The floats next to every edge: the smallest ones (subnormal), each power of
// two, the boundaries of the range z is brought into (0.75, 1.5) and of every
// node's interval, and the largest float below 1.
std::vector<float> edges() {
    std::vector<float> all{std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::min(),
                           std::nextafter(1.0f, 0.0f)};
    auto around = [&](float f) {
        all.push_back(std::nextafter(f, 0.0f));
        all.push_back(f);
        all.push_back(std::nextafter(f, 1.0f));
    };
    for (int e = -149; e < 0; ++e) around(std::ldexp(1.0f, e));
    for (int e = -100; e < 0; e += 7) around(std::ldexp(0.75f, e));
    for (int n = 384; n < 768; ++n) {
        around((n - 0.5f) / 512);  // z below 1 is x itself; z above 1 is 2x
        around((n - 0.5f) / 1024);
    }
    all.erase(std::remove_if(all.begin(), all.end(), [](float f) { return !(f > 0.0f && f < 1.0f); }), all.end());
    return all;
}

TEST(LogOfFloat, IsCorrectlyRoundedAtEveryEdge) {
    correctly_rounded_log exact;
    for (float f : edges()) ASSERT_EQ(log_of_float(f), exact(f)) << std::hexfloat << f;
}

TEST(LogOfFloat, IsCorrectlyRoundedOnASampleOfEveryFloatInTheOpenUnitInterval) {
    correctly_rounded_log exact;
    // A stride prime to every power of two reaches every residue of the bits.
    for (std::uint32_t bits = 1; bits < 0x3f800000u; bits += 9973) {
        const float f = std::bit_cast<float>(bits);
        ASSERT_EQ(log_of_float(f), exact(f)) << std::hexfloat << f;
    }
}

TEST(LogOfFloat, BlockFormsGiveTheSameDoublesAsOneAtATime) {
    struct form {
        const char* name;
        void (*fill)(const float*, double*, int, double);
    };
    std::vector<form> forms{{"the one chosen", minus_logs_over_rate},
                            {"two at a time", float_log_detail::minus_logs_on_any_processor}};
    if (float_log_detail::processor_has_avx2())
        forms.push_back({"four at a time with AVX2", float_log_detail::minus_logs_with_avx2});
    std::vector<float> floats = edges();
    for (std::uint32_t bits = 7; bits < 0x3f800000u; bits += 104729) floats.push_back(std::bit_cast<float>(bits));
    for (const form& f : forms) {
        for (double rate : {1.0, 20000.0, 3.7e-3}) {
            // Counts of every remainder by four, so that the last few go alone.
            for (std::size_t count = floats.size() - 3; count <= floats.size(); ++count) {
                std::vector<double> out(count);
                f.fill(floats.data(), out.data(), static_cast<int>(count), rate);
                for (std::size_t i = 0; i < count; ++i)
                    ASSERT_EQ(out[i], -log_of_float(floats[i]) / rate)
                        << f.name << ": " << std::hexfloat << floats[i] << " at rate " << rate << ", count " << count;
            }
        }
    }
}

TEST(LogOfFloat, IsZeroAtOneAndMinusLogTwoAtOneHalf) {
    EXPECT_EQ(log_of_float(1.0f), 0.0);
    EXPECT_EQ(log_of_float(0.5f), -0x1.62e42fefa39efp-1);  // log 2 rounded to double
}

}  // namespace
}  // namespace resmac
