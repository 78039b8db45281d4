/*
 * Writes a run's results as plain text in four blocks whose order is part of the format. Headings
 * take their ranges partly from the parameters and partly from the data, while the loops print
 * whatever the vectors hold, so the two must agree.
 */
#include "text/report.hpp"

#include "text/figure_labels.hpp"
#include "toolkit/numeric.hpp"

namespace resmac {
namespace {

// Label and value go on separate lines, in the order of the figure table.
void print_figures(std::ostream& out, const run_results& r) {
    for (const figure_info& f : figure_table()) out << report_label(f.id) << std::endl << r.value(f.id) << std::endl;
}

void print_uncollided_distribution(std::ostream& out, const run_results& r) {
    const run_parameters& p = r.parameters;
    // The range counts from 0, so an upper bound of 6 announces seven lines.
    out << std::endl << "Q[i], i=0 to " << mini(p.num_users, p.num_request_slots) << ":" << std::endl;
    for (double share : r.uncollided_distribution) out << share << std::endl;
}

// Groups are numbered by position from 1; with no groups, nothing is printed.
void print_reattempt_groups(std::ostream& out, const run_results& r) {
    int j = 1;
    for (const reattempt_group& group : r.reattempts) {
        out << std::endl << "reattempt " << j++ << std::endl;
        out << "K[j], j=1 to " << group.offset_share.size() << ":" << std::endl;
        for (double share : group.offset_share) out << share << std::endl;
        out << "mean of K^j = " << group.mean_offset << std::endl;
        out << "---------" << std::endl;
    }
}

// Both headings use the stored maximum, so each vector should hold that many shares.
void print_attempt_shares(std::ostream& out, const run_results& r) {
    const int R = r.stored_max_attempt;
    out << "prob of success from attempt 1 to  " << R << std::endl;
    for (double share : r.success_by_attempt) out << share << std::endl;
    out << std::endl << "prob of loss due to max attempt exceeded = " << r.max_attempt_loss_prob << std::endl;
    out << std::endl << "prob of a node being in attempt 1 to " << R << ":" << std::endl;
    for (double share : r.attempt_share) out << share << std::endl;
}

}  // namespace

void print_report(std::ostream& out, const run_results& r) {
    print_figures(out, r);
    print_uncollided_distribution(out, r);
    print_reattempt_groups(out, r);
    print_attempt_shares(out, r);
}

}  // namespace resmac
