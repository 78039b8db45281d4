/*
 * Tests plotting in layers: plot_lines picks and orders points from the summaries, gnuplot_script
 * and plot_caption turn lines and a request into text, and draw_plot does the whole job from a
 * stored study to an image. The first two layers run on invented summaries whose values follow a
 * simple formula, so an expected number also tells which study point it came from. Requests are
 * built by small helpers and then adjusted field by field. The plot_files tests simulate a real
 * study; those that need gnuplot to draw skip themselves where it is not installed.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <sstream>

#include "study/commands/plot_command.hpp"
#include "study/commands/run_command.hpp"
#include "study/reports/gnuplot_process.hpp"
#include "study/reports/plot.hpp"
#include "test_support.hpp"

namespace resmac::study {
namespace {

// Only plans the study; nothing is simulated or stored.
study_plan plan_of(const std::string& sweep) {
    return plan_study(parse_study(std::string(testing::quick_base) + "[sweep]\n" + sweep, "study.toml"));
}

// Summaries whose delay at each point is 10 * N-user + arrival_rate, with an
// interval of 1 and n = 3, except where n is set otherwise.
std::vector<point_summary> fake_summaries(const study_plan& plan) {
    // One summary per point, at the same position as in the plan. Figures other than the total
    // delay keep their default value.
    std::vector<point_summary> summaries(plan.points.size());
    for (std::size_t p = 0; p < plan.points.size(); ++p) {
        interval& i = summaries[p].figures[static_cast<std::size_t>(figure::total_delay)];
        const auto& v = plan.points[p].values;
        // The order is mean, half-width, n. With N-user = 4 and arrival_rate = 100 the mean is 10
        // * 4 + 100 = 140.
        i = {10 * v[*find_parameter("N-user")] + v[*find_parameter("arrival_rate")], 1.0, 3};
        // Ties the summary to its plan point; the helpers below use it to look up the parameters.
        summaries[p].point = p;
    }
    return summaries;
}

// The names must be known parameters, since the result of find_parameter is dereferenced
// unchecked. The file name matters even where nothing is drawn, because its ending selects the
// gnuplot terminal.
plot_request request(const char* x, std::optional<const char*> by = std::nullopt) {
    plot_request r;
    r.x = *find_parameter(x);
    r.y = figure::total_delay;
    if (by) r.by = *find_parameter(*by);
    r.output = "delay.png";
    return r;
}

bool has(const std::string& script, const std::string& text) { return script.find(text) != std::string::npos; }

// Returns the message of the refusal, or "(drawn)" if the request was accepted. Exceptions of
// another type are let through and fail the test.
std::string plot_error_of(const study_plan& plan, const plot_request& r) {
    try {
        plot_lines(plan, fake_summaries(plan), r);
    } catch (const plot_error& error) {
        return error.what();
    }
    return "(drawn)";
}

TEST(plot_lines, draws_one_line_per_value_of_by_in_increasing_x) {
    // The rates are listed out of order on purpose: a line must run by increasing x, not in the
    // order of the study file.
    const study_plan plan = plan_of("N-user = [2, 4]\narrival_rate = [300, 100, 200]\n");
    const std::vector<plot_line> lines = plot_lines(plan, fake_summaries(plan), request("arrival_rate", "N-user"));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].by_value, 2);
    EXPECT_EQ(lines[1].by_value, 4);
    ASSERT_EQ(lines[1].points.size(), 3u);
    EXPECT_EQ(lines[1].points[0].x, 100);
    // 10 * 4 + 100, so this point belongs to the line of N-user = 4.
    EXPECT_EQ(lines[1].points[0].mean, 140);
    EXPECT_EQ(lines[1].points[2].x, 300);
    EXPECT_EQ(lines[1].points[2].half_width, 1.0);
}

TEST(plot_lines, leaves_out_points_without_a_mean_and_bars_without_an_interval) {
    const study_plan plan = plan_of("arrival_rate = [100, 200, 300]\n");
    std::vector<point_summary> summaries = fake_summaries(plan);
    // An empty interval has no samples and so no mean: the point at 100 disappears from the line.
    summaries[0].figures[static_cast<std::size_t>(figure::total_delay)] = {};
    // A single sample has a mean but no interval. The point at 200 stays, with a half-width of 0
    // so that no bar shows.
    summaries[1].figures[static_cast<std::size_t>(figure::total_delay)] = t_interval({7.0});
    const auto lines = plot_lines(plan, summaries, request("arrival_rate"));
    ASSERT_EQ(lines.size(), 1u);
    ASSERT_EQ(lines[0].points.size(), 2u);
    EXPECT_EQ(lines[0].points[0].x, 200);
    EXPECT_EQ(lines[0].points[0].half_width, 0.0);
}

TEST(plot_lines, every_other_swept_parameter_must_be_pinned) {
    // Three swept parameters, of which x and by can take only two. Until the third is pinned,
    // several study points would share one x on one line.
    const study_plan plan = plan_of("N-user = [2, 4]\narrival_rate = [100, 200]\nbuffer_size = [5, 10]\n");
    EXPECT_EQ(plot_error_of(plan, request("arrival_rate", "N-user")),
              "the study also sweeps buffer_size; pass --by buffer_size or --where buffer_size=VALUE");
    plot_request pinned = request("arrival_rate", "N-user");
    pinned.where = {{*find_parameter("buffer_size"), 10}};
    EXPECT_EQ(plot_error_of(plan, pinned), "(drawn)");
    // A pinned value has to be one the study sweeps; otherwise no point would match and the plot
    // would be empty.
    pinned.where = {{*find_parameter("buffer_size"), 7}};
    EXPECT_EQ(plot_error_of(plan, pinned), "--where buffer_size=7: the study does not sweep that value");
    EXPECT_EQ(plot_error_of(plan, request("k-data-slot")),
              "--x k-data-slot: the study does not sweep it (it sweeps N-user, arrival_rate, buffer_size)");
    EXPECT_EQ(plot_error_of(plan, request("N-user", "N-user")), "--by must name another parameter than --x");
}

TEST(plot_lines, a_lock_step_partner_is_fixed_by_the_chosen_parameter) {
    // The parameters swept together move as one axis, so this study has 2 * 3 = 6 points rather
    // than 18.
    const study_plan plan = plan_of("W_0 = [4, 8]\n[sweep.together]\nN-user = [2, 4, 8]\narrival_rate = [400, 200, 100]\n");
    const std::vector<plot_line> lines = plot_lines(plan, fake_summaries(plan), request("N-user", "W_0"));
    ASSERT_EQ(lines.size(), 2u);
    ASSERT_EQ(lines[0].points.size(), 3u);
    EXPECT_EQ(lines[0].points[2].x, 8);
    // N-user = 8 is paired with arrival_rate = 100, which gives 10 * 8 + 100 = 180.
    EXPECT_EQ(lines[0].points[2].mean, 180);
    // Without by, the message asks for W_0 alone: arrival_rate needs no pin because the choice of
    // N-user already settles it.
    EXPECT_EQ(plot_error_of(plan, request("N-user")),
              "the study also sweeps W_0; pass --by W_0 or --where W_0=VALUE");
}

// Gives every point Q[i] = N-user + i / 10 for i = 0..2 and, for re-attempts 1
// and 2, K[f] = 100 * j + f for f = 1..3, each with an interval of 0.5 and n = 3.
std::vector<point_summary> with_distributions(const study_plan& plan) {
    std::vector<point_summary> summaries = fake_summaries(plan);
    for (point_summary& s : summaries) {
        const double users = plan.points[s.point].values[*find_parameter("N-user")];
        // A distribution is a list of lists. Q has one index and needs a single inner list; the
        // frame offsets get one inner list per re-attempt.
        auto& q = s.distributions[index_of(distribution::uncollided_distribution)].emplace_back();
        for (int i = 0; i < 3; ++i) q.push_back({users + i / 10.0, 0.5, 3});
        auto& k = s.distributions[index_of(distribution::reattempt_offset_shares)];
        for (int j = 1; j <= 2; ++j) {
            auto& list = k.emplace_back();
            // Offset f lands at position f - 1. The mean names its origin: 203 is re-attempt 2,
            // offset 3.
            for (int f = 1; f <= 3; ++f) list.push_back({100.0 * j + f, 0.5, 3});
        }
    }
    return summaries;
}

// Without x the distribution is drawn against its own index; with x, one index of it is drawn
// against that parameter.
plot_request distribution_request(distribution y, std::optional<const char*> x, std::optional<const char*> by) {
    // N-user only fills the x that request insists on, and the next line replaces it.
    plot_request r = request("N-user", by);
    r.x = x ? std::optional<std::size_t>(*find_parameter(*x)) : std::nullopt;
    r.y = y;
    return r;
}

TEST(plot_lines, draw_a_distribution_against_its_index_one_line_per_value_of_by) {
    const study_plan plan = plan_of("N-user = [2, 4]\narrival_rate = [100, 200]\n");
    plot_request r = distribution_request(distribution::uncollided_distribution, std::nullopt, "N-user");
    // The rate is swept too but is neither on x nor in by, so it must be pinned.
    r.where = {{*find_parameter("arrival_rate"), 200}};
    const std::vector<plot_line> lines = plot_lines(plan, with_distributions(plan), r);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1].by_value, 4);
    ASSERT_EQ(lines[1].points.size(), 3u);
    EXPECT_EQ(lines[1].points[0].x, 0) << "Q[i] starts at i = 0";
    EXPECT_EQ(lines[1].points[2].x, 2);
    // The line of N-user = 4 at i = 2: 4 + 2 / 10.
    EXPECT_DOUBLE_EQ(lines[1].points[2].mean, 4.2);
    const std::string script = gnuplot_script(plan, r, lines);
    EXPECT_TRUE(has(script, "set xlabel 'uncollided requests in a frame i'\n")) << script;
    EXPECT_TRUE(has(script, "set ylabel 'share of frames with i uncollided requests Q[i]'\n")) << script;
    EXPECT_TRUE(has(plot_caption(plan, r), "arrival_rate = 200")) << plot_caption(plan, r);
    // A distribution is drawn as bars, the two lines side by side, each bar with its interval.
    EXPECT_TRUE(has(script, "$line0 using ($1 + -0.2):2:(0.4) with boxes")) << script;
    // Indexes are one unit apart. Two boxes of width 0.4 with centres shifted by 0.2 to either
    // side touch but do not overlap, and 0.2 stays free before the next index.
    EXPECT_TRUE(has(script, "$line1 using ($1 + 0.2):2:(0.4) with boxes")) << script;
    // The error bar takes the same shift as its box, or it would stand between the two.
    EXPECT_TRUE(has(script, "$line1 using ($1 + 0.2):2:3 with yerrorbars")) << script;
    EXPECT_FALSE(has(script, "yerrorlines")) << script;
}

TEST(plot_lines, draw_the_frame_offsets_of_the_chosen_reattempt) {
    const study_plan plan = plan_of("N-user = [2, 4]\n");
    plot_request r = distribution_request(distribution::reattempt_offset_shares, std::nullopt, std::nullopt);
    // With the only swept parameter pinned there is nothing to compare, so a single line remains.
    r.where = {{*find_parameter("N-user"), 4}};
    // Offsets depend on two indexes. One goes on the x axis, and the other, the re-attempt, has to
    // be chosen.
    r.reattempt = 2;
    const std::vector<plot_line> lines = plot_lines(plan, with_distributions(plan), r);
    ASSERT_EQ(lines.size(), 1u);
    ASSERT_EQ(lines[0].points.size(), 3u);
    EXPECT_EQ(lines[0].points[0].x, 1) << "frame offsets start at 1";
    // 100 * 2 + 1, so the numbers come from re-attempt 2 and not from the first list.
    EXPECT_EQ(lines[0].points[0].mean, 201);
    EXPECT_TRUE(has(plot_caption(plan, r), "reattempt = 2")) << "the re-attempt is in the caption";
    // The summaries hold two re-attempts, so asking for a third must be refused rather than read
    // past the lists.
    r.reattempt = 3;
    EXPECT_THROW(plot_lines(plan, with_distributions(plan), r), plot_error) << "no run has a third re-attempt";
}

TEST(plot_lines, draw_one_index_of_a_distribution_against_a_swept_parameter) {
    const study_plan plan = plan_of("N-user = [2, 4, 8]\n");
    plot_request r = distribution_request(distribution::uncollided_distribution, "N-user", std::nullopt);
    // Holds i at 1 while N-user moves along x.
    r.index = 1;
    const std::vector<plot_line> lines = plot_lines(plan, with_distributions(plan), r);
    ASSERT_EQ(lines.size(), 1u);
    ASSERT_EQ(lines[0].points.size(), 3u);
    EXPECT_EQ(lines[0].points[2].x, 8);
    // 8 + 1 / 10, the share at i = 1 for N-user = 8.
    EXPECT_DOUBLE_EQ(lines[0].points[2].mean, 8.1);
    EXPECT_TRUE(has(plot_caption(plan, r), "i = 1")) << "the index is in the caption";
}

TEST(plot_lines, a_distribution_needs_its_reattempt_and_its_index_where_they_are_not_on_x) {
    const study_plan plan = plan_of("N-user = [2, 4]\n");
    // Does the work of plot_error_of on summaries that do hold distributions, so a refusal comes
    // from the request and not from missing data.
    const auto error_of = [&](plot_request r) {
        try {
            plot_lines(plan, with_distributions(plan), r);
        } catch (const plot_error& error) {
            return std::string(error.what());
        }
        return std::string("(drawn)");
    };
    // The offsets are on x here, which still leaves open whose offsets they are.
    EXPECT_EQ(error_of(distribution_request(distribution::reattempt_offset_shares, std::nullopt, "N-user")),
              "--y reattempt_offset_shares: pass --where reattempt=J, the re-attempt whose frame offsets to draw");
    // With a parameter on x, one attempt must be picked, since each x can show one value per line.
    EXPECT_EQ(error_of(distribution_request(distribution::success_by_attempt, "N-user", std::nullopt)),
              "--y success_by_attempt against a parameter: pass --where attempt=VALUE, the index to draw (or --x "
              "attempt)");
    // This one has no index at all, so there is nothing to put on x when no parameter is given.
    EXPECT_EQ(error_of(distribution_request(distribution::max_attempt_loss_prob, std::nullopt, "N-user")),
              "--y max_attempt_loss_prob is one value per run; draw it against a swept parameter");
}

TEST(gnuplot_script, quotes_every_string_and_takes_names_only_from_the_tables) {
    // Inside single quotes gnuplot neither runs backticks nor expands macros, so the one character
    // that needs care is the quote itself, which is doubled.
    EXPECT_EQ(gnuplot_quoted("it's `x` @m"), "'it''s `x` @m'");
    // A line break would end the gnuplot command in the middle of the string, and no escape for it
    // exists in single quotes.
    EXPECT_THROW(gnuplot_quoted("two\nlines"), plot_error);

    const study_plan plan = plan_of("N-user = [2, 4]\narrival_rate = [100, 200]\n");
    plot_request r = request("arrival_rate", "N-user");
    // gnuplot takes an output name that starts with a bar as a command to pipe into, and the quote
    // in the middle would close the string early. The name still ends in .svg, so it is an
    // acceptable plot file.
    r.output = "|touch owned'; system 'id.svg";
    const std::string script = gnuplot_script(plan, r, plot_lines(plan, fake_summaries(plan), r));
    // An absolute path starts with the root and not with the bar, so gnuplot sees a file name. The
    // test builds the expected path by the same steps.
    const std::string absolute = std::filesystem::absolute(r.output).lexically_normal().string();
    std::string escaped;
    for (char c : absolute) escaped += c == '\'' ? std::string("''") : std::string(1, c);
    EXPECT_NE(script.find("set terminal svg"), std::string::npos);
    EXPECT_NE(script.find("\nset output '" + escaped + "'\n"), std::string::npos) << script;
    EXPECT_NE(script.find("set xlabel 'arrival rate (packets/s per user)'"), std::string::npos);
    EXPECT_NE(script.find("set ylabel 'mean total delay (ms)'"), std::string::npos);
    EXPECT_NE(script.find("title '4'"), std::string::npos);
    // The mean is 10 * 2 + 200 = 220 for the line of N-user = 2. The last column is 0 because a
    // swept parameter on x is known exactly.
    EXPECT_NE(script.find("200 220 1 0\n"), std::string::npos) << "inline data: x, mean, half-width, x half-width";
}

// Draws the lines from the fake summaries; tests that alter the summaries call gnuplot_script
// themselves.
std::string script_for(const study_plan& plan, const plot_request& r) {
    return gnuplot_script(plan, r, plot_lines(plan, fake_summaries(plan), r));
}

TEST(gnuplot_script, a_one_line_title_a_key_inside_and_the_fixed_parameters_in_the_caption) {
    const study_plan plan = plan_of("N-user = [2, 4]\narrival_rate = [100, 200]\nW_0 = [4, 8]\n");
    plot_request r = request("arrival_rate", "N-user");
    // Leaves W_0 = 8 as a choice the reader must learn of; the script is to leave it out and the
    // caption is to state it.
    r.where = {{*find_parameter("W_0"), 8}};
    const std::string script = script_for(plan, r);
    // The title names the x quantity without its unit, which the axis label carries.
    EXPECT_TRUE(has(script, "\nset title 'mean total delay (ms) against arrival rate'\n")) << script;
    EXPECT_TRUE(has(script, "set key inside right bottom opaque box lc rgb '#bbbbbb' title 'number of users N'\n"))
        << script;
    EXPECT_TRUE(has(script, "title '2'")) << script;
    EXPECT_FALSE(has(script, "W_0 = 8")) << "the fixed values are not on the figure";
    const std::string caption = plot_caption(plan, r);
    // The pinned parameter comes first under "Fixed", then those the study holds constant. The
    // text is compared whole, so a change of wording or order shows here.
    EXPECT_EQ(caption,
              "mean total delay (ms) against arrival rate (packets/s per user), one line per number of users N. Each "
              "point is the mean over the replications at one point of the study; the error bars are 95% confidence "
              "intervals (Student's t), hidden under the markers where they are smaller. Fixed: W_0 = 8, r = 3, R = 5, "
              "m-request-slot = 4, k-data-slot = 6, buffer_size = 10, transient-time = 0.1, simulation-time = 0.5, "
              "series_frames = 100.\n")
        << caption;
    EXPECT_FALSE(has(caption, "N-user = ")) << "the lines' parameter is in the key";
    EXPECT_FALSE(has(caption, "seed = ")) << "replications vary the seed";
    // The script above used the default place, inside at the bottom right; these are other
    // choices, and the last one removes the key.
    for (const auto& [place, text] : std::vector<std::pair<key_place, std::string>>{
             {key_place::top_left, "set key inside left top"},
             {key_place::outside, "set key outside right top"},
             {key_place::none, "unset key\n"}}) {
        r.style.key = place;
        EXPECT_TRUE(has(script_for(plan, r), text)) << text;
    }
}

TEST(gnuplot_script, labels_come_from_the_captions_not_the_reports_spelling) {
    const study_plan plan = plan_of("arrival_rate = [100, 200]\n");
    plot_request r = request("arrival_rate");
    r.y = figure::queue_utilization;
    std::vector<point_summary> summaries = fake_summaries(plan);
    // fake_summaries fills in the total delay alone, so the figure on y needs values of its own.
    for (point_summary& s : summaries) s.figures[index_of(figure::queue_utilization)] = {0.5, 0.1, 3};
    const std::string script = gnuplot_script(plan, r, plot_lines(plan, summaries, r));
    EXPECT_TRUE(has(script, "set ylabel 'mean queue utilization'\n")) << script;
    EXPECT_FALSE(has(script, "utliization"));
}

TEST(gnuplot_script, one_line_has_no_key_and_lines_past_eight_change_their_dashes) {
    // A single line has nothing to tell apart, so a key would only cover part of the plot.
    const study_plan single = plan_of("arrival_rate = [100, 200]\n");
    const std::string one = script_for(single, request("arrival_rate"));
    EXPECT_TRUE(has(one, "unset key\n"));
    EXPECT_FALSE(has(one, "\nset key"));

    const study_plan many = plan_of("N-user = [1, 2, 3, 4, 5, 6, 7, 8, 9, 10]\narrival_rate = [100, 200]\n");
    const std::string script = script_for(many, request("arrival_rate", "N-user"));
    std::set<std::string> styles;
    // Cuts out the style of each line, from "linetype " up to its title. The set drops repeats, so
    // ten entries mean that no two of the ten lines look alike.
    for (std::size_t at = script.find("linetype "); at != std::string::npos; at = script.find("linetype ", at + 1))
        styles.insert(script.substr(at, script.find(" title", at) - at));
    EXPECT_EQ(styles.size(), 10u) << "every line looks different:\n" << script;
    EXPECT_TRUE(has(script, "linetype 1 dashtype 2")) << "the ninth line takes the first colour, dashed";
}

// One row of the table below: a file name, the options to set, and the pieces of script that must
// or must not appear. The options are a plain function pointer, so the lambdas that fill it can
// capture nothing.
struct style_case {
    const char* what;
    const char* output;
    void (*style)(plot_style&);  // the options chosen
    std::vector<std::string> present;
    std::vector<std::string> absent;
};

// googletest finds this by the type of its argument and uses it to show the case by name instead
// of as raw bytes.
void PrintTo(const style_case& c, std::ostream* out) { *out << c.what; }

class gnuplot_styles : public ::testing::TestWithParam<style_case> {};

TEST_P(gnuplot_styles, reach_the_script) {
    const study_plan plan = plan_of("arrival_rate = [100, 200]\n");
    plot_request r = request("arrival_rate");
    r.output = GetParam().output;
    // The function changes the default style in place, so a case states only what it departs from.
    GetParam().style(r.style);
    const std::string script = script_for(plan, r);
    for (const std::string& text : GetParam().present) EXPECT_TRUE(has(script, text)) << text << "\n" << script;
    for (const std::string& text : GetParam().absent) EXPECT_FALSE(has(script, text)) << text << "\n" << script;
}

// The default x range shows the margin: the data run from 100 to 200, and 5% of that span on
// either side gives [95:205]. With only the low end set to 0, the high end keeps its margin and
// the range reads [0:205].
INSTANTIATE_TEST_SUITE_P(
    options, gnuplot_styles,
    ::testing::Values(
        style_case{"defaults", "d.png", [](plot_style&) {},
                   {"set terminal pngcairo size 960,640 noenhanced font ',15' linewidth 2\n", "set title ",
                    "set grid xtics ytics lc rgb '#c8c8c8' lw 1 dt solid\n", "set pointsize 0.8\n",
                    "set xrange [95:205]\n"},
                   {"logscale"}},
        // The PDF looks as the PNG does: its type, lines and markers scaled to its size, the same light grid.
        style_case{"pdf", "d.pdf", [](plot_style&) {},
                   {"set terminal pdfcairo size 6in,4in noenhanced font ',10' linewidth 1.2\n",
                    "set grid xtics ytics lc rgb '#c8c8c8' lw 1 dt solid\n", "set pointsize 0.45\n"},
                   {}},
        style_case{"no title", "d.svg", [](plot_style& s) { s.title = false; }, {"set terminal svg "}, {"set title"}},
        style_case{"log axes", "d.png", [](plot_style& s) { s.log_x = s.log_y = true; },
                   {"set logscale x\n", "set logscale y\n", "set mxtics 10\n", "set mytics 10\n",
                    "set xtics add ('20' 20, '50' 50, ", "'200' 200, '500' 500"},
                   {}},
        style_case{"size and font", "d.pdf", [](plot_style& s) {
                       // For a PDF the size is in inches. The line width stays at the PDF default
                       // because size and font leave it alone.
                       s.size = std::pair{3.5, 2.5};
                       s.font = "Helvetica,9";
                   },
                   {"set terminal pdfcairo size 3.5in,2.5in noenhanced font 'Helvetica,9' linewidth 1.2\n"}, {}},
        style_case{"ranges and labels", "d.png", [](plot_style& s) {
                       // An end without a value is left to the plot, so each of these two ranges
                       // fixes one side.
                       s.x_range = {0.0, std::nullopt};
                       s.y_range = {std::nullopt, 1000.0};
                       s.x_label = "λ (1/s)";
                       // The apostrophe checks that labels given by the user are quoted like other
                       // strings; it comes out doubled in the script.
                       s.y_label = "it's D";
                   },
                   {"set xrange [0:205]\n", "set yrange [", ":1000]\n", "set xlabel 'λ (1/s)'\n",
                    "set ylabel 'it''s D'\n"},
                   {}}),
    testing::case_name());

TEST(plot_lines, a_logarithmic_axis_leaves_out_points_it_cannot_show) {
    const study_plan plan = plan_of("arrival_rate = [100, 200, 300]\n");
    std::vector<point_summary> summaries = fake_summaries(plan);
    // A mean of 0 has no logarithm, so on a logarithmic y axis the point at 200 has no place.
    summaries[1].figures[static_cast<std::size_t>(figure::total_delay)] = {0.0, 1.0, 3};
    plot_request r = request("arrival_rate");
    r.style.log_y = true;
    const auto lines = plot_lines(plan, summaries, r);
    ASSERT_EQ(lines.at(0).points.size(), 2u);
    // The line closes up: its second point is now the one at 300.
    EXPECT_EQ(lines[0].points[1].x, 300);
}

class plot_files : public ::testing::Test {
protected:
    // Declared first because the study path below is built from it.
    testing::scratch_directory scratch;
    std::filesystem::path study = scratch / "study.toml";

    // Simulates the study for each test: four points with two replications, the fewest that give
    // an interval. A failure here is fatal, so the test body does not run on a store that is
    // incomplete.
    void SetUp() override {
        testing::write_file(study, std::string(testing::quick_base) +
                                       "[sweep]\nN-user = [2, 4]\narrival_rate = [100, 200]\n[replications]\n"
                                       "count = 2\n");
        std::ostringstream out, err;
        ASSERT_EQ(run_study({{study, std::nullopt}, 2, false, false, std::nullopt}, out, err), 0) << err.str();
    }

    // Fills in the usual command for this study, the delay against the arrival rate with one line
    // per N-user, and hands it to the overload below.
    int plot(const std::filesystem::path& output, std::ostringstream& err) {
        plot_command command;
        command.location = {study, std::nullopt};
        command.x = "arrival_rate";
        command.y = "total_delay";
        command.by = "N-user";
        command.output = output;
        return plot(command, err);
    }

    // Drops the normal output; a test that checks it calls draw_plot directly.
    int plot(const plot_command& command, std::ostringstream& err) {
        std::ostringstream out;
        return draw_plot(command, out, err);
    }
};

TEST_F(plot_files, gnuplot_writes_png_and_svg) {
    if (!find_gnuplot()) GTEST_SKIP() << "gnuplot is not installed";
    std::ostringstream err;
    // Spaces and an apostrophe in the name have to survive the quoting in the script that gnuplot
    // reads.
    const auto png = scratch / "it's a plot.png";
    ASSERT_EQ(plot(png, err), 0) << err.str();
    // A PNG file starts with one byte that is not text, followed by these three letters.
    EXPECT_EQ(testing::read_file(png).substr(1, 3), "PNG");
    const auto svg = scratch / "delay.svg";
    ASSERT_EQ(plot(svg, err), 0) << err.str();
    // SVG is text and may open with an XML declaration, so the tag is searched for rather than
    // expected at the start.
    EXPECT_NE(testing::read_file(svg).find("<svg"), std::string::npos);
}

// Whether a strict XML parser reads the file; nothing when no parser is at hand.
std::optional<bool> parses_as_xml(const std::filesystem::path& file) {
    // A first call finds out whether python3 and its XML module work at all; otherwise a missing
    // parser would look like a broken file.
    if (testing::run_child({"python3", "-c", "import xml.etree.ElementTree"}).exit_code != 0) return std::nullopt;
    // parse raises an exception on malformed XML, and the uncaught exception makes python3 exit
    // with a failing status.
    return testing::run_child({"python3", "-c", "import sys, xml.etree.ElementTree as E; E.parse(sys.argv[1])",
                               file.string()})
               .exit_code == 0;
}

TEST_F(plot_files, draws_pdf_and_svg_and_keeps_a_script_that_runs_again) {
    if (!find_gnuplot()) GTEST_SKIP() << "gnuplot is not installed";
    std::ostringstream err;
    plot_command command;
    command.location = {study, std::nullopt};
    command.x = "arrival_rate";
    command.y = "total_delay";
    command.by = "N-user";
    command.output = scratch / "delay.pdf";
    command.keep_script = scratch / "delay.gp";
    command.font = "Helvetica,9";
    ASSERT_EQ(plot(command, err), 0) << err.str();
    EXPECT_EQ(testing::read_file(command.output).substr(0, 5), "%PDF-");
    const std::string kept = testing::read_file(*command.keep_script);
    EXPECT_NE(kept.find("set terminal pdfcairo"), std::string::npos);

    // Removed so that the file read below can only come from the second drawing.
    std::filesystem::remove(command.output);
    // The data are inline and the output path is absolute, so the script needs nothing but gnuplot
    // to run again.
    const auto again = testing::run_child({"gnuplot", command.keep_script->string()});
    ASSERT_EQ(again.exit_code, 0) << "the kept script runs by hand: " << again.err;
    EXPECT_EQ(testing::read_file(command.output).substr(0, 5), "%PDF-");

    command.output = scratch / "delay.svg";
    // The next drawing keeps no script, so the one for the PDF is not overwritten.
    command.keep_script.reset();
    ASSERT_EQ(plot(command, err), 0) << err.str();
    const auto parsed = parses_as_xml(command.output);
    // This comes after the other checks, so they have been made even where no parser is found.
    if (!parsed) GTEST_SKIP() << "no python3 to parse the SVG with";
    EXPECT_TRUE(*parsed);
}

TEST_F(plot_files, draws_distributions_against_their_index_with_the_index_and_reattempt_from_where) {
    if (!find_gnuplot()) GTEST_SKIP() << "gnuplot is not installed";
    std::ostringstream err;
    plot_command command;
    command.location = {study, std::nullopt};
    // The name of the distribution's index, given where a parameter would otherwise stand.
    command.x = "i";
    command.y = "uncollided_distribution";
    command.by = "N-user";
    command.where = {"arrival_rate=200"};
    command.output = scratch / "q.png";
    command.keep_script = scratch / "q.gp";
    ASSERT_EQ(plot(command, err), 0) << err.str();
    EXPECT_EQ(testing::read_file(command.output).substr(1, 3), "PNG");
    // N-user = 2 with m = 4 gives Q[0..2], N-user = 4 gives Q[0..4].
    const std::string kept = testing::read_file(*command.keep_script);
    EXPECT_TRUE(has(kept, "\n2 ")) << kept;
    // A data row that starts with 4 can only come from N-user = 4, whose shares go on to i = 4;
    // the other line ends at i = 2.
    EXPECT_TRUE(has(kept, "\n4 ")) << kept;
    EXPECT_TRUE(has(kept, "set xlabel 'uncollided requests in a frame i'")) << kept;

    command.x = "offset";
    command.y = "reattempt_offset_shares";
    // The same option carries two kinds of choice: a swept parameter to pin and the re-attempt
    // whose offsets are drawn.
    command.where = {"arrival_rate=200", "reattempt=2"};
    ASSERT_EQ(plot(command, err), 0) << err.str();
    // The caption lies beside the plot under its stem, q.png giving q.caption.txt. The command
    // still writes to q.png, so it replaces the earlier one.
    EXPECT_TRUE(has(testing::read_file(scratch / "q.caption.txt"), "reattempt = 2"));

    command.x = "arrival_rate";
    command.y = "success_by_attempt";
    // The roles change here: the arrival rate is on x, so it needs no pin, and the attempt does.
    command.where = {"attempt=1"};
    ASSERT_EQ(plot(command, err), 0) << err.str();
    command.where = {"attempt=1.5"};
    EXPECT_EQ(plot(command, err), 1);
    // err has collected the output of the whole test, so this also shows that the successful plots
    // wrote nothing to it.
    EXPECT_EQ(err.str(), "--where attempt=1.5: the attempt is a whole number\n");
}

// The throughput-delay curve and the offered load, drawn as PNG and PDF, each with its caption.
TEST_F(plot_files, draws_a_figure_against_a_figure_and_against_the_offered_load_with_a_caption) {
    if (!find_gnuplot()) GTEST_SKIP() << "gnuplot is not installed";
    // The first is a simulated figure with an interval of its own, the second is worked out from
    // the parameters alone.
    for (const char* x : {"network_throughput", "offered_load"}) {
        for (const char* extension : {".png", ".pdf"}) {
            plot_command command;
            command.location = {study, std::nullopt};
            command.x = x;
            command.y = "total_delay";
            command.by = "N-user";
            command.key = "top-left";
            command.output = scratch / (std::string(x) + extension);
            std::ostringstream out, err;
            ASSERT_EQ(draw_plot(command, out, err), 0) << x << extension << ": " << err.str();
            // The name has no trace of the image type, so the PNG and the PDF of one plot share a
            // caption file.
            const auto caption = scratch / (std::string(x) + ".caption.txt");
            EXPECT_EQ(out.str(), "wrote " + command.output.string() + "\nwrote " + caption.string() + "\n");
            // Both signatures have their letters in places 1 to 3, after one leading byte: a
            // percent sign in the PDF, a byte that is not text in the PNG.
            EXPECT_EQ(testing::read_file(command.output).substr(1, 3), extension == std::string(".png") ? "PNG" : "PDF");
            EXPECT_TRUE(has(testing::read_file(caption), "mean total delay (ms) against ")) << testing::read_file(caption);
            // A curve with a figure on x does not show which parameter moves along it, so the
            // caption has to say so.
            EXPECT_TRUE(has(testing::read_file(caption), ", along arrival rate.")) << testing::read_file(caption);
        }
    }
}

TEST_F(plot_files, says_so_in_one_line_without_gnuplot) {
    const char* saved = std::getenv("PATH");
    // Copied before PATH is changed, since setenv may invalidate the pointer that getenv returned.
    const std::string path = saved != nullptr ? saved : "";
    // The scratch directory holds the study and its store but no program, so a search for gnuplot
    // finds nothing.
    setenv("PATH", scratch.path().c_str(), 1);
    std::ostringstream err;
    const int status = plot(scratch / "delay.png", err);
    // Put back before the checks, because the environment belongs to the whole process and later
    // tests look for gnuplot too.
    setenv("PATH", path.c_str(), 1);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(err.str(), "gnuplot is not installed (on Debian: apt-get install gnuplot-nox); no plot was drawn\n");
    EXPECT_FALSE(std::filesystem::exists(scratch / "delay.png"));
}

// There is no skip here: both refusals must come whether or not gnuplot is installed.
TEST_F(plot_files, refuses_other_image_formats_and_missing_directories) {
    std::ostringstream err;
    EXPECT_EQ(plot(scratch / "delay.eps", err), 1);
    EXPECT_EQ(err.str(), "-o " + (scratch / "delay.eps").string() + ": the plot file must end in .png, .svg or .pdf\n");
    // Empties the stream so that the next check sees only the second message.
    err.str("");
    EXPECT_EQ(plot(scratch / "absent" / "delay.png", err), 1);
    EXPECT_NE(err.str().find("does not exist"), std::string::npos);
}

}  // namespace
}  // namespace resmac::study

namespace resmac::study {
namespace {

// Summaries as fake_summaries gives them, with a throughput at each point that
// falls as the load rises past 150: the curve folds back.
std::vector<point_summary> with_throughput(const study_plan& plan) {
    std::vector<point_summary> summaries = fake_summaries(plan);
    for (point_summary& s : summaries) {
        const double load = plan.points[s.point].values[*find_parameter("arrival_rate")];
        // The loads 100, 140 and 200 give 0.1, 0.14 and 0.3 - 0.2 = 0.1. The first and last share
        // one x, which an ordering by x could not tell apart.
        s.figures[index_of(figure::network_throughput)] = {load < 150 ? load / 1000 : 0.3 - load / 1000, 0.01, 3};
    }
    return summaries;
}

TEST(plot_lines, a_figure_on_x_follows_the_free_swept_parameter_with_both_intervals) {
    const study_plan plan = plan_of("N-user = [2, 4]\narrival_rate = [100, 140, 200]\n");
    plot_request r = request("arrival_rate", "N-user");
    // request needs a parameter for x, so it is taken out again here. The figure on x goes into a
    // field of its own, and the curve follows arrival_rate, the parameter left free.
    r.x = std::nullopt;
    r.x_quantity = figure::network_throughput;
    const std::vector<plot_line> lines = plot_lines(plan, with_throughput(plan), r);
    ASSERT_EQ(lines.size(), 2u);
    ASSERT_EQ(lines[1].points.size(), 3u);
    // In the order of arrival_rate, not of x: 0.1, 0.14, then back to 0.1.
    EXPECT_DOUBLE_EQ(lines[1].points[0].x, 0.1);
    EXPECT_DOUBLE_EQ(lines[1].points[1].x, 0.14);
    EXPECT_DOUBLE_EQ(lines[1].points[2].x, 0.1);
    // 10 * 4 + 200: the third point belongs to the rate of 200, although its x equals that of the
    // first.
    EXPECT_EQ(lines[1].points[2].mean, 240);
    EXPECT_EQ(lines[1].points[2].x_half_width, 0.01);
    const std::string script = gnuplot_script(plan, r, lines);
    // The data columns are x, mean, half-width and x half-width, while gnuplot expects the x error
    // before the y error; hence column 4 before column 3.
    EXPECT_TRUE(has(script, "using 1:2:4:3 with xyerrorlines")) << script;
    EXPECT_TRUE(has(script, "set xlabel 'normalized network throughput'\n")) << script;
    EXPECT_TRUE(has(plot_caption(plan, r), ", along arrival rate")) << plot_caption(plan, r);
}

TEST(plot_lines, the_offered_load_on_x_is_n_times_the_arrival_rate) {
    const study_plan plan = plan_of("N-user = [2, 4]\narrival_rate = [100, 200]\n");
    plot_request r = request("arrival_rate");
    r.x = std::nullopt;
    // The load follows from the parameters and needs no simulated figure, so the fake summaries
    // are enough.
    r.x_quantity = derived_x::offered_load;
    // Leaves N-user as the free parameter that the curve follows.
    r.where = {{*find_parameter("arrival_rate"), 200}};
    const std::vector<plot_line> lines = plot_lines(plan, fake_summaries(plan), r);
    ASSERT_EQ(lines.size(), 1u);
    ASSERT_EQ(lines[0].points.size(), 2u);
    // 2 users times 200 packets/s, and 800 for the 4 users of the next point.
    EXPECT_EQ(lines[0].points[0].x, 400);
    EXPECT_EQ(lines[0].points[1].x, 800);
    EXPECT_TRUE(has(gnuplot_script(plan, r, lines), "set xlabel 'offered load N * arrival rate (packets/s)'\n"));
}

TEST(plot_lines, a_figure_on_x_needs_one_free_swept_parameter_and_a_figure_on_y) {
    const study_plan plan = plan_of("N-user = [2, 4]\narrival_rate = [100, 200]\n");
    plot_request r = request("arrival_rate");
    r.x = std::nullopt;
    r.x_quantity = figure::network_throughput;
    // Two parameters are free here, so there is no single order in which to join the points.
    EXPECT_EQ(plot_error_of(plan, r),
              "--x network_throughput: the curve follows the one swept parameter that --by and --where leave free; "
              "pin all but one with --where");
    r.y = distribution::uncollided_distribution;
    // With N-user in by, one free parameter is left and the first complaint no longer applies;
    // what remains is the distribution on y.
    r.by = *find_parameter("N-user");
    EXPECT_EQ(plot_error_of(plan, r), "--x network_throughput goes with a figure on --y");
}

TEST(plot_style, key_places_and_ranges_are_read_or_refused_in_one_line) {
    EXPECT_EQ(parse_key_place("top-left"), key_place::top_left);
    EXPECT_EQ(parse_key_place("off"), key_place::none);
    EXPECT_THROW(parse_key_place("left"), plot_error);
    // Nothing before the colon leaves the low end open; an asterisk does the same for the high end
    // below.
    const axis_range open_low = parse_axis_range(":5", "--yrange");
    EXPECT_FALSE(open_low.low);
    EXPECT_EQ(open_low.high, 5.0);
    EXPECT_EQ(parse_axis_range("1e-3:*", "--xrange").low, 1e-3);
    // In turn: no colon, ends that are not numbers, a low end above the high one, and an end that
    // is not finite.
    for (const char* bad : {"5", "a:b", "3:1", "1:inf"}) {
        try {
            parse_axis_range(bad, "--xrange");
            // Reached only if the text was accepted.
            ADD_FAILURE() << bad;
        } catch (const plot_error& error) {
            // rfind with a start of 0 can match only at the beginning, so the message has to open
            // with the option and the text it refuses.
            EXPECT_EQ(std::string(error.what()).rfind(std::string("--xrange ") + bad + ": ", 0), 0u) << error.what();
        }
    }
}

}  // namespace
}  // namespace resmac::study
