#include "random/float_log.hpp"

#include <array>

namespace resmac::float_log_detail {
namespace {

namespace dd = double_double;

// c = round(2^20 / n) / 2^11, within 2^-12 of 512 / n and 12 bits long;
// -log c = 2 atanh((1 - c) / (1 + c)) with |z| < 0.2, where the terms fall by
// 25 each and 30 reach below 2^-130. Numerator and denominator are integers
// times 2^-11, exact in double.
constexpr node node_for(int n) {
    const std::int64_t scaled = ((std::int64_t{1} << 20) + n / 2) / n;
    const double c = static_cast<double>(scaled) * 0x1p-11;
    const double numerator = static_cast<double>((std::int64_t{1} << 11) - scaled);
    const double denominator = static_cast<double>((std::int64_t{1} << 11) + scaled);
    const dd::value neg_log = dd::twice_atanh(dd::divide(dd::value{numerator, 0.0}, denominator), 30);
    const double hi = multiple_of_2_to_minus_42(neg_log.hi);
    return {c, hi, (neg_log.hi - hi) + neg_log.lo};
}

constexpr auto build_nodes() {
    std::array<node, last_node - first_node + 1> all{};
    for (int n = first_node; n <= last_node; ++n) all[n - first_node] = node_for(n);
    return all;
}

}  // namespace

constexpr std::array<node, last_node - first_node + 1> nodes = build_nodes();

// The same sum as the quick path, every part in double-double:
// log(1 + r) = 2 atanh(r / (2 + r)) with |r / (2 + r)| < 2^-10.4, where 8
// terms reach below 2^-160.
double log_carefully(double z, int k, const node& t) {
    const double r = z * t.c - 1.0;
    const dd::value w = dd::divide(dd::value{r, 0.0}, dd::fast_two_sum(2.0, r));
    const dd::value near_one = dd::twice_atanh(w, 8);
    const dd::value far = dd::add(dd::multiply(ln2, static_cast<double>(k)), dd::two_sum(t.neg_log_hi, t.neg_log_lo));
    return dd::add(far, near_one).hi;
}

}  // namespace resmac::float_log_detail
