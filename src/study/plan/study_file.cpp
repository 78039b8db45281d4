/*
 * Turns the TOML text of a study into a study_definition, or stops at the first fault with a
 * study_error that names the place. parse_study parses the text and hands the table to a
 * study_reader. Its read takes [base] and [replications] first, then the sweep, and only then runs
 * the checks that need them together. In between, the reader's fields remember what was given and
 * where, so later steps can tell a given value from a default. A swept parameter becomes an axis,
 * and axes that vary together share a factor number, which the size check and the plan rely on.
 */
#include "study/plan/study_file.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <limits>
#include <optional>
#include <sstream>
#include <utility>

#include <toml++/toml.h>

#include "study/plan/number_text.hpp"
#include "study/plan/parameter_text.hpp"

namespace resmac::study {
namespace {

// Turns TOML nodes into study values, raising errors that point into the file.
class study_reader {
public:
    explicit study_reader(std::string source) : source_(std::move(source)) {}

    // Call this once per reader: the fields filled while reading are not reset, so a second
    // document would be mixed with the first.
    study_definition read(const toml::table& document);

private:
    std::string source_;
    // An empty entry means [base] did not give the parameter. Defaults are not written here,
    // because check_used and the seed check in read must see only what the file says.
    std::array<std::optional<double>, parameter_count> base_{};
    // Kept apart from base_ so that read can still notice a seed given in both tables.
    std::optional<double> replication_seed_;
    toml::source_position base_position_{1, 1};
    // Where each parameter was given, in [base] or a sweep, first place first.
    std::array<std::optional<toml::source_position>, parameter_count> given_at_{};

    // Being noreturn, this lets a function that returns a value or a reference end in a call to
    // fail without a return after it.
    [[noreturn]] void fail(const toml::source_position& at, const std::string& message) const {
        throw study_error(source_ + ":" + std::to_string(at.line) + ":" + std::to_string(at.column) + ": " +
                          message);
    }
    [[noreturn]] void fail(const toml::node& at, const std::string& message) const {
        fail(at.source().begin, message);
    }

    // Gives the index into parameter_table(), which is also the index into base_ and given_at_.
    // The table argument only serves the message.
    std::size_t parameter_named(const toml::key& key, std::string_view table) const;
    const toml::table& table_at(const toml::key& key, const toml::node& node) const;
    double parameter_value(const toml::node& node, std::size_t parameter, std::string_view what) const;
    std::int64_t integer_value(const toml::node& node, std::string_view what) const;

    void read_base(const toml::table& table);
    std::vector<sweep_axis> read_sweep(const toml::table& table);
    std::vector<sweep_axis> read_together(const toml::table& group, const toml::table& sweep);
    sweep_axis read_values(const toml::array& list, std::size_t parameter) const;
    sweep_axis read_list(const toml::array& list, std::size_t parameter) const;
    sweep_axis read_range(const toml::table& range, std::size_t parameter) const;
    void read_replications(const toml::table& table, study_definition& study);
    int bounded_integer(const toml::node& node, std::string_view what, std::int64_t lowest) const;
    std::vector<figure> figure_list(const toml::node& node) const;
    double relative_width(const toml::node& node) const;
    void check_distinct(const sweep_axis& axis, const toml::node& at) const;
    void check_distinct_rows(const std::vector<sweep_axis>& group, const toml::node& at) const;
    void note_given(std::size_t parameter, const toml::key& key);
    void check_used(const study_definition& study) const;
    parameter_values complete_base(const std::vector<sweep_axis>& axes) const;
    void check_size(const study_definition& study, const toml::table& document) const;
};

std::string names_list() {
    std::string names;
    for (const parameter_info& p : parameter_table()) names += (names.empty() ? "" : ", ") + std::string(p.name);
    return names;
}

std::size_t study_reader::parameter_named(const toml::key& key, std::string_view table) const {
    if (auto index = find_parameter(key.str())) return *index;
    fail(key.source().begin, "unknown parameter '" + std::string(key.str()) + "' in [" + std::string(table) +
                                 "] (the parameters are " + names_list() + ")");
}

// The result refers into the parsed document, so it is valid only while that document lives. The
// error points at the key, since the key is what should have been written as a table heading.
const toml::table& study_reader::table_at(const toml::key& key, const toml::node& node) const {
    if (const toml::table* table = node.as_table()) return *table;
    fail(key.source().begin, "'" + std::string(key.str()) + "' must be a table, written [" +
                                 std::string(key.str()) + "]");
}

// No conversion takes place: 5.0 is refused although it is whole, and the message then shows the
// number that was found.
std::int64_t study_reader::integer_value(const toml::node& node, std::string_view what) const {
    if (const auto* integer = node.as_integer()) return integer->get();
    if (const auto* real = node.as_floating_point())
        fail(node, std::string(what) + " must be an integer, not " + exact_text(real->get()));
    fail(node, std::string(what) + " must be an integer");
}

// Study values are held as doubles whatever their kind: a choice becomes the index of its name, a
// real may be written as an integer, and an integer must fit in 32 bits, a range that a double
// holds exactly. The argument what only names the value in messages.
double study_reader::parameter_value(const toml::node& node, std::size_t parameter, std::string_view what) const {
    const parameter_info& info = parameter_table()[parameter];
    if (info.kind == parameter_kind::choice) {
        const auto* name = node.as_string();
        if (name == nullptr)
            fail(node, std::string(what) + " must be a name in quotes, one of " + choice_names(info));
        if (const std::optional<double> index = find_choice(info, name->get())) return *index;
        fail(node, "unknown " + std::string(info.name) + " '" + name->get() + "' (" + std::string(info.name) +
                       " is one of " + choice_names(info) + ")");
    }
    if (info.kind == parameter_kind::real) {
        if (const auto* real = node.as_floating_point()) return real->get();
        if (const auto* integer = node.as_integer()) return static_cast<double>(integer->get());
        fail(node, std::string(what) + " must be a number");
    }
    // Here the kind is neither choice nor real, so a fractional number is refused by integer_value
    // before the range is tested.
    const std::int64_t value = integer_value(node, what);
    if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max())
        fail(node, std::string(what) + " = " + std::to_string(value) + " does not fit in a 32-bit integer");
    return static_cast<double>(value);
}

// Fills base_ and records the key positions. Whether a parameter given here is also swept is not
// an error: complete_base lets the sweep win.
void study_reader::read_base(const toml::table& table) {
    base_position_ = table.source().begin;
    for (auto&& [key, node] : table) {
        const std::size_t parameter = parameter_named(key, "base");
        base_[parameter] = parameter_value(node, parameter, key.str());
        note_given(parameter, key);
    }
}

void study_reader::note_given(std::size_t parameter, const toml::key& key) {
    const toml::source_position at = key.source().begin;
    if (!given_at_[parameter] || at < *given_at_[parameter]) given_at_[parameter] = at;
}

// Sorting brings equal values side by side, so [3, 1, 3] becomes 1, 3, 3 and the 3 is reported. It
// works on a copy because the order of the axis is the order of the points.
void study_reader::check_distinct(const sweep_axis& axis, const toml::node& at) const {
    std::vector<double> sorted = axis.values;
    std::sort(sorted.begin(), sorted.end());
    const auto twice = std::adjacent_find(sorted.begin(), sorted.end());
    if (twice != sorted.end())
        fail(at, "the sweep of " + std::string(parameter_table()[axis.parameter].name) + " gives the value " +
                     value_text(axis.parameter, *twice) + " twice");
}

// A parameter only one rule uses must be used by some point: the rule is in
// [base] or among the values the rule's choice is swept over.
void study_reader::check_used(const study_definition& study) const {
    for (const parameter_info& p : parameter_table()) {
        const std::size_t i = index_of(p.id);
        // Parameters without such a rule, and those the file leaves to their default, cannot be
        // given in vain.
        if (!p.only_for || !given_at_[i]) continue;
        const std::size_t choice = index_of(p.only_for->choice);
        // The rule's name is turned into the index under which the choice is stored, so it can be
        // compared with base and axis values.
        const double wanted = *find_choice(parameter_row(p.only_for->choice), p.only_for->rule);
        // Without a sweep of the choice, a single rule is in force: the one from [base], or else
        // the default.
        bool used = base_[choice].value_or(*parameter_row(p.only_for->choice).default_value) == wanted;
        // A sweep of the choice replaces the answer rather than adding to it, because swept values
        // override [base]. If [base] names rule A and the sweep lists B and C, a parameter only
        // for A is refused.
        for (const sweep_axis& axis : study.axes)
            if (axis.parameter == choice)
                used = std::find(axis.values.begin(), axis.values.end(), wanted) != axis.values.end();
        if (!used) fail(*given_at_[i], applies_only_text(p));
    }
}

// Repeated values are let through here, because a list in [sweep.together] may repeat a value as
// long as the combinations differ. The size is tested before any element is converted.
sweep_axis study_reader::read_values(const toml::array& list, std::size_t parameter) const {
    const std::string name(parameter_table()[parameter].name);
    if (list.empty()) fail(list, "the sweep of " + name + " is an empty list");
    if (list.size() > max_axis_values)
        fail(list, "the sweep of " + name + " has more than " + std::to_string(max_axis_values) + " values");
    // The factor is left at 0 here; read_sweep numbers it once the file order of the factors is
    // known.
    sweep_axis axis{parameter, {}};
    for (const toml::node& element : list) axis.values.push_back(parameter_value(element, parameter, "a value of " + name));
    return axis;
}

// A list that stands alone in [sweep] is a factor by itself, so its values must be distinct.
sweep_axis study_reader::read_list(const toml::array& list, std::size_t parameter) const {
    sweep_axis axis = read_values(list, parameter);
    check_distinct(axis, list);
    return axis;
}

// Expands from, to and step into the same kind of axis a list gives, so later code need not know
// which form the file used.
sweep_axis study_reader::read_range(const toml::table& range, std::size_t parameter) const {
    const std::string name(parameter_table()[parameter].name);
    // The values of a choice are names, which a from, to and step cannot describe.
    if (parameter_table()[parameter].kind == parameter_kind::choice)
        fail(range, "the sweep of " + name + " must be a list of names, e.g. [\"" +
                        std::string(parameter_table()[parameter].choices.front()) + "\", \"" +
                        std::string(parameter_table()[parameter].choices.back()) + "\"]");
    // Unknown keys are looked for before missing ones, so a misspelt 'stp' is reported as such and
    // not as a missing 'step'.
    for (auto&& [key, node] : range)
        if (key.str() != "from" && key.str() != "to" && key.str() != "step")
            fail(key.source().begin, "unknown key '" + std::string(key.str()) + "' in the range of " + name +
                                         " (a range is { from = a, to = b, step = s })");
    // Reading through parameter_value applies the parameter's own rules to the bounds and the
    // step: for an integer parameter all three must be integers.
    auto bound = [&](std::string_view key) {
        const toml::node* node = range.get(key);
        if (node == nullptr) fail(range, "the range of " + name + " lacks '" + std::string(key) + "'");
        return parameter_value(*node, parameter, name + " " + std::string(key));
    };
    const double from = bound("from"), to = bound("to"), step = bound("step");
    // The test is written as a negation so that nan, which fails every comparison, is refused
    // along with zero and negative steps.
    if (!(step > 0) || !std::isfinite(step)) fail(*range.get("step"), "the step of " + name + " must be positive");
    // Testing the difference covers infinite bounds and also finite ones too far apart: from
    // -1e308 to 1e308 overflows to infinity. Equal bounds are allowed and give one value.
    if (!(from <= to) || !std::isfinite(to - from))
        fail(range, "the range of " + name + " must have from <= to, both finite");
    // The small allowance keeps `to` in the range when (to - from) / step
    // falls just below a whole number through rounding.
    const double count = std::floor((to - from) / step + 1e-9) + 1;
    // The count is compared while still a double. A tiny step can make it huge or infinite, and
    // converting such a number to an integer would be undefined.
    if (count > static_cast<double>(max_axis_values))
        fail(range, "the range of " + name + " has more than " + std::to_string(max_axis_values) + " values");
    sweep_axis axis{parameter, {}};
    // Each value is computed from its index, so rounding errors do not build up as they would by
    // repeated adding. For from = 0, to = 0.3, step = 0.1 the quotient comes out as
    // 2.9999999999999996, the allowance lifts it over 3, and the count is 4: 0, 0.1, 0.2 and 0.3.
    // A `to` that is off the grid is not added: 1 to 10 by 4 gives 1, 5, 9.
    for (std::size_t i = 0; i < static_cast<std::size_t>(count); ++i) {
        const double value = from + static_cast<double>(i) * step;
        // The third value above is computed as 0.2, but 3 * 0.1 gives 0.30000000000000004, which
        // rounding brings back to the 0.3 a user would write. Integer values are exact already.
        axis.values.push_back(parameter_table()[parameter].kind == parameter_kind::integer
                                  ? value
                                  : rounded_to_15_digits(value));
    }
    // A step finer than the rounding can resolve makes neighbouring values equal, so ranges need
    // this check as well.
    check_distinct(axis, range);
    return axis;
}

// Needs at least one axis, and axes of equal length, which read_together has made sure of. It
// turns the columns into rows and looks for equal rows: 1, 1, 2 beside 3, 4, 3 gives (1,3), (1,4),
// (2,3), which are distinct although both lists repeat a value.
void study_reader::check_distinct_rows(const std::vector<sweep_axis>& group, const toml::node& at) const {
    std::vector<std::vector<double>> rows(group.front().values.size());
    for (std::size_t i = 0; i < rows.size(); ++i)
        for (const sweep_axis& axis : group) rows[i].push_back(axis.values[i]);
    std::vector<std::vector<double>> sorted = rows;
    std::sort(sorted.begin(), sorted.end());
    const auto twice = std::adjacent_find(sorted.begin(), sorted.end());
    if (twice == sorted.end()) return;
    std::string combination;
    for (std::size_t a = 0; a < group.size(); ++a)
        combination += (a == 0 ? "" : ", ") + std::string(parameter_table()[group[a].parameter].name) + " = " +
                       value_text(group[a].parameter, (*twice)[a]);
    fail(at, "[sweep.together] gives the combination " + combination + " twice");
}

// A table of lists of equal length whose values vary together: entry i of
// every list makes one combination.
std::vector<sweep_axis> study_reader::read_together(const toml::table& group, const toml::table& sweep) {
    // Refusing an empty group here is what lets check_distinct_rows take the front axis and
    // read_sweep take the first key without a test.
    if (group.empty()) fail(group, "[sweep.together] is empty (give it lists of equal length)");
    // The key's position travels with its axis, since the table is visited in key order and the
    // file order has to be restored afterwards.
    std::vector<std::pair<toml::source_position, sweep_axis>> found;
    for (auto&& [key, node] : group) {
        const std::size_t parameter = parameter_named(key, "sweep.together");
        note_given(parameter, key);
        // Compares parameter indices, not spellings. A key in [sweep] that names no parameter
        // simply does not match here; read_sweep reports it when it gets there.
        for (auto&& [outer_key, outer_node] : sweep)
            if (outer_key.str() != "together" && find_parameter(outer_key.str()) == parameter)
                fail(key.source().begin, std::string(key.str()) +
                                             " is swept both in [sweep] and in [sweep.together]; sweep it in one place");
        const toml::array* list = node.as_array();
        if (list == nullptr) fail(node, "the values of " + std::string(key.str()) + " in [sweep.together] must be a list");
        found.emplace_back(key.source().begin, read_values(*list, parameter));
    }
    // In file order, the first list written sets the length the others are measured against, and
    // the error points at the first list that departs from it.
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<sweep_axis> axes;
    for (auto& [position, axis] : found) {
        if (!axes.empty() && axis.values.size() != axes.front().values.size())
            fail(*group.get(parameter_table()[axis.parameter].name),
                 "the lists of [sweep.together] must have equal lengths: " +
                     std::string(parameter_table()[axes.front().parameter].name) + " has " +
                     std::to_string(axes.front().values.size()) + " values, " +
                     std::string(parameter_table()[axis.parameter].name) + " has " +
                     std::to_string(axis.values.size()));
        axes.push_back(std::move(axis));
    }
    // Must come after the length check, because it reads entry i of every axis.
    check_distinct_rows(axes, group);
    return axes;
}

std::vector<sweep_axis> study_reader::read_sweep(const toml::table& table) {
    // One factor each: a single axis, or the lock-step group placed where its first key stands.
    std::vector<std::pair<toml::source_position, std::vector<sweep_axis>>> factors;
    for (auto&& [key, node] : table) {
        if (key.str() == "together") {
            const toml::table* group = node.as_table();
            if (group == nullptr)
                fail(node, "'together' in [sweep] must be a table of lists, written [sweep.together]");
            // The whole [sweep] table goes along so that a parameter swept both inside and outside
            // the group can be found.
            std::vector<sweep_axis> axes = read_together(*group, table);
            // The group's place is that of its earliest key, found by search because the first key
            // visited is the first by name and need not be the first in the file.
            toml::source_position first = group->cbegin()->first.source().begin;
            for (auto&& [inner_key, inner_node] : *group) first = std::min(first, inner_key.source().begin);
            factors.emplace_back(first, std::move(axes));
            continue;
        }
        const std::size_t parameter = parameter_named(key, "sweep");
        note_given(parameter, key);
        if (const toml::array* list = node.as_array())
            factors.push_back({key.source().begin, {read_list(*list, parameter)}});
        else if (const toml::table* range = node.as_table())
            factors.push_back({key.source().begin, {read_range(*range, parameter)}});
        else
            fail(node, "the sweep of " + std::string(key.str()) +
                           " must be a list [a, b, ...] or a range { from = a, to = b, step = s }");
    }
    // The table keeps its keys sorted; the study's order is the file's order.
    std::sort(factors.begin(), factors.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<sweep_axis> axes;
    // Factors get 0, 1, ... in file order and the axes of one factor end up side by side. Both
    // facts are relied on: check_size compares neighbours, and factor_sizes in the plan expects
    // the numbers to rise by one. With a swept first and then b and c together, a has factor 0 and
    // b and c have factor 1.
    for (std::size_t f = 0; f < factors.size(); ++f)
        for (sweep_axis& axis : factors[f].second) {
            axis.factor = f;
            axes.push_back(std::move(axis));
        }
    return axes;
}

// The upper limit of max_study_runs also guarantees that the conversion to int loses nothing.
int study_reader::bounded_integer(const toml::node& node, std::string_view what, std::int64_t lowest) const {
    const std::int64_t value = integer_value(node, what);
    if (value < lowest || value > static_cast<std::int64_t>(max_study_runs))
        fail(node, std::string(what) + " must be between " + std::to_string(lowest) + " and " +
                       std::to_string(max_study_runs));
    return static_cast<int>(value);
}

// Keeps the order of the file. A missing list, an empty one and an element that is not a string
// share one message that shows the form.
std::vector<figure> study_reader::figure_list(const toml::node& node) const {
    const char* form = "figures must be a list of figure names, e.g. [\"total_delay\"]";
    const toml::array* list = node.as_array();
    if (list == nullptr || list->empty()) fail(node, form);
    std::vector<figure> figures;
    for (const toml::node& element : *list) {
        const auto* name = element.as_string();
        if (name == nullptr) fail(element, form);
        const std::optional<figure> found = find_figure(name->get());
        if (!found) fail(element, "unknown figure '" + name->get() + "' in figures ('resmac-study figures' lists them)");
        if (std::find(figures.begin(), figures.end(), *found) != figures.end())
            fail(element, "figures gives " + name->get() + " twice");
        figures.push_back(*found);
    }
    return figures;
}

double study_reader::relative_width(const toml::node& node) const {
    const auto* real = node.as_floating_point();
    const auto* integer = node.as_integer();
    // Anything that is not a number becomes 0, so that it is refused by the same test and message
    // as zero, negative, infinite and nan widths.
    const double value = real ? real->get() : integer ? static_cast<double>(integer->get()) : 0.0;
    if (!(value > 0) || !std::isfinite(value))
        fail(node, "precision must be a positive number: the 95% half-width over the mean, e.g. 0.02");
    return value;
}

// `count` gives a fixed number of replications; `precision` with `figures`,
// `min`, `max` and `batch` lets the results decide it point by point.
void study_reader::read_replications(const toml::table& table, study_definition& study) {
    // Starts from the defaults of precision_target. The batch is kept outside it because its
    // default depends on min, which may not have been read yet.
    precision_target target;
    std::optional<int> batch;
    for (auto&& [key, node] : table) {
        const std::string_view name = key.str();
        if (name == "count") {
            study.replication_count = bounded_integer(node, "count", 1);
        } else if (name == "seed") {
            // Read under the same rules as a seed in [base], but only stored; read checks for
            // conflicts after the sweep is known.
            replication_seed_ = parameter_value(node, index_of(parameter_id::seed), "seed");
        } else if (name == "precision") {
            target.relative_half_width = relative_width(node);
        } else if (name == "figures") {
            target.figures = figure_list(node);
        } else if (name == "min") {
            // A half-width cannot be worked out from a single result, so min and max start at 2
            // where count and batch start at 1.
            target.min = bounded_integer(node, "min", 2);
        } else if (name == "max") {
            target.max = bounded_integer(node, "max", 2);
        } else if (name == "batch") {
            batch = bounded_integer(node, "batch", 1);
        } else {
            fail(key.source().begin, "unknown key '" + std::string(name) +
                                         "' in [replications] (the keys are count, seed, precision, figures, min, "
                                         "max and batch)");
        }
    }
    // Which keys go together can only be judged once the loop has accepted them all.
    const toml::node* count = table.get("count");
    const toml::node* precision = table.get("precision");
    if (count != nullptr && precision != nullptr) {
        const toml::node& later = count->source().begin < precision->source().begin ? *precision : *count;
        fail(later, "[replications] sets both count and precision; give a fixed count or a precision, not both");
    }
    // The settings that depend on a precision are refused without one, and the one written first
    // in the file is reported, whatever order they are looked up in.
    if (precision == nullptr) {
        std::optional<std::pair<toml::source_position, std::string_view>> first;
        for (std::string_view name : {"figures", "min", "max", "batch"})
            if (const toml::node* node = table.get(name); node && (!first || node->source().begin < first->first))
                first = {node->source().begin, name};
        if (first)
            fail(first->first, std::string(first->second) +
                                   " goes with precision; a study without a precision has a fixed count");
        // What remains is a fixed count: the one just read, or 1 if the table gives none.
        return;
    }
    if (target.figures.empty()) fail(*precision, "precision needs figures = [...], the figures it is judged on");
    // The defaults of 5 and 100 agree, so one of the two keys must be present here. With min = 200
    // alone, the default max of 100 is too low and the error points at min.
    if (target.max < target.min)
        fail(table.contains("max") ? *table.get("max") : *table.get("min"),
             "max = " + std::to_string(target.max) + " is below min = " + std::to_string(target.min));
    // Left out, the batch equals min and not the default in the struct: min = 10 adds 10
    // replications at a time.
    target.batch = batch.value_or(target.min);
    // The plan gives its points this many replications at first and takes it as the lower bound
    // later, so it has to equal min.
    study.replication_count = target.min;
    study.precision = std::move(target);
}

// Builds the full set of values in layers: [base], then the seed from [replications], then
// defaults for what is still empty, then the sweep.
parameter_values study_reader::complete_base(const std::vector<sweep_axis>& axes) const {
    std::array<std::optional<double>, parameter_count> values = base_;
    if (replication_seed_) values[index_of(parameter_id::seed)] = replication_seed_;
    for (const parameter_info& p : parameter_table())
        if (!values[index_of(p.id)]) values[index_of(p.id)] = p.default_value;
    // A swept parameter takes its first value so that it does not count as missing. The number
    // itself is a placeholder: expand_points overwrites it at every point.
    for (const sweep_axis& axis : axes) values[axis.parameter] = axis.values.front();
    parameter_values complete{};
    for (std::size_t i = 0; i < parameter_count; ++i) {
        // Only a parameter without a default can still be empty here.
        if (!values[i])
            fail(base_position_, "[base] lacks " + std::string(parameter_table()[i].name) +
                                     " (every parameter that is not swept needs a value)");
        complete[i] = *values[i];
    }
    return complete;
}

// Where the file gives the values of a swept parameter: its list or range in
// [sweep], or its list in [sweep.together].
const toml::node& sweep_node(const toml::table& sweep, std::size_t parameter) {
    // To be called only for a parameter that has an axis. One that is not directly in [sweep] must
    // then be in the group, which is why the lookups are not tested.
    const std::string_view name = parameter_table()[parameter].name;
    if (const toml::node* node = sweep.get(name)) return *node;
    return *sweep.get("together")->as_table()->get(name);
}

// The node of [replications] that sets the most replications a point may get:
// `max` of a precision target (or `precision`, when max is left at its
// default), or `count`; none when the count is left at 1.
const toml::node* replications_node(const study_definition& study, const toml::table& document) {
    const toml::node* table = document.get("replications");
    if (table == nullptr) return nullptr;
    // By now read has refused a [replications] that is not a table, so the conversion succeeds.
    const toml::table& replications = *table->as_table();
    if (!study.precision) return replications.get("count");
    if (const toml::node* max = replications.get("max")) return max;
    return replications.get("precision");
}

// The sweep's points and the study's runs stay within max_study_runs; the
// refusal points at the sweep of the factor, or the count, that takes them
// beyond it.
void study_reader::check_size(const study_definition& study, const toml::table& document) const {
    const std::string limit = std::to_string(max_study_runs);
    const std::vector<sweep_axis>& axes = study.axes;
    std::size_t points = 1;
    for (std::size_t i = 0; i < axes.size(); ++i) {
        if (i > 0 && axes[i].factor == axes[i - 1].factor) continue;  // it turns with the factor's first axis
        // Dividing the limit avoids a product that could overflow. With 1000 points so far, 1000
        // more values pass (1000 is not above 1000), while 1001 values leave 999 and are refused.
        // Axes are never empty, so the divisor is not zero.
        if (points > max_study_runs / axes[i].values.size())
            fail(sweep_node(*document.get("sweep")->as_table(), axes[i].parameter),
                 "the sweep has more than " + limit + " points");
        points *= axes[i].values.size();
    }
    // The limit counts the most replications a point may get, so under a precision target a study
    // can be refused even though it might have stopped sooner. For 30000 points and max = 40 the
    // quotient is 25000, which is too few.
    const auto replications = static_cast<std::size_t>(study.max_replications());
    if (points <= max_study_runs / replications) return;
    const std::string runs = std::string("the study ") + (study.precision ? "may need" : "has") + " more than " +
                             limit + " runs";
    if (const toml::node* at = replications_node(study, document)) fail(*at, runs);
    throw study_error(source_ + ": " + runs);
}

study_definition study_reader::read(const toml::table& document) {
    study_definition study;
    study.source = source_;
    // Only remembered in the loop: an unknown top-level key is thus reported before any fault
    // inside the sweep.
    const toml::table* sweep = nullptr;
    for (auto&& [key, node] : document) {
        if (key.str() == "base")
            read_base(table_at(key, node));
        else if (key.str() == "sweep")
            sweep = &table_at(key, node);
        else if (key.str() == "replications")
            read_replications(table_at(key, node), study);
        else
            fail(key.source().begin, "unknown key '" + std::string(key.str()) +
                                         "' (a study has the tables [base], [sweep] and [replications])");
    }
    if (sweep != nullptr) study.axes = read_sweep(*sweep);
    // The seed may have one origin only: [base], [sweep] or [replications]. Since
    // replication_seed_ is set, the node looked up here must exist.
    if (replication_seed_) {
        const toml::node& seed = *document.get("replications")->as_table()->get("seed");
        if (base_[index_of(parameter_id::seed)]) fail(seed, "the seed is set in [base] already; set it in one place only");
        for (const sweep_axis& axis : study.axes)
            if (axis.parameter == index_of(parameter_id::seed)) fail(seed, "the seed is swept, so [replications] must not set it too");
    }
    // Needs the axes as well as base_, because a sweep of the choice decides which rules are in
    // use.
    check_used(study);
    study.base = complete_base(study.axes);
    check_size(study, document);
    return study;
}

}  // namespace

// Syntax errors from the parser are rethrown as study_error in the format of study_reader::fail,
// so callers handle one exception type and one message form.
study_definition parse_study(std::string_view text, const std::string& source) {
    toml::table document;
    try {
        document = toml::parse(text, source);
    } catch (const toml::parse_error& error) {
        const toml::source_position at = error.source().begin;
        throw study_error(source + ":" + std::to_string(at.line) + ":" + std::to_string(at.column) + ": " +
                          std::string(error.description()));
    }
    return study_reader(source).read(document);
}

study_definition read_study_file(const std::filesystem::path& path) {
    std::error_code ignored;
    // Tested first because some platforms let a directory be opened as a file and fail only on
    // reading. The error_code overloads do not throw; if the query fails the answer is false and
    // the later checks decide.
    if (std::filesystem::is_directory(path, ignored))
        throw study_error(path.string() + ": is a directory, not a study file");
    if (!std::filesystem::exists(path, ignored)) throw study_error(path.string() + ": no such study file");
    // Binary mode hands the parser the bytes as they are, without translation of line ends.
    std::ifstream in(path, std::ios::binary);
    if (!in) throw study_error(path.string() + ": cannot read the study file");
    std::ostringstream text;
    // An empty file leaves the text empty, which is a valid TOML document with no tables, so it is
    // judged by the reader like any other study.
    text << in.rdbuf();
    if (in.bad()) throw study_error(path.string() + ": cannot read the study file");
    return parse_study(text.str(), path.string());
}

}  // namespace resmac::study
