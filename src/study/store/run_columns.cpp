/*
 * Turns the parameter and figure tables into SQL column lists for `runs`, and moves parameter
 * values between memory and a statement. Names and values meet only by position, so a list and its
 * binder must change together: run_columns with run_writer::write, point_key_columns with
 * bind_point_key. In memory a choice is an index held as a double; in the database it is its name,
 * written by bind_parameter and looked up again by read_parameters.
 */
#include "study/store/run_columns.hpp"

#include "model/tables/figure_table.hpp"
#include "study/plan/parameter_text.hpp"
#include "study/store/schema.hpp"

namespace resmac::study {

// The quoted result is an SQL literal, so for an older schema the column list suits a SELECT but
// not an INSERT.
std::string program_commit_column(int schema_version) {
    return schema_version >= program_commit_schema_version ? "program_commit" : "'unknown'";
}

std::vector<std::string> parameter_columns() {
    std::vector<std::string> names;
    for (const parameter_info& p : parameter_table()) names.emplace_back(p.column);
    return names;
}

std::vector<std::string> run_columns(int schema_version) {
    std::vector<std::string> names = parameter_columns();
    for (const char* name : run_detail_columns)
        names.emplace_back(std::string_view(name) == "program_commit" ? program_commit_column(schema_version) : name);
    for (const figure_info& f : figure_table()) names.emplace_back(f.name);
    names.emplace_back("max_attempt_loss_prob");
    return names;
}

std::string joined(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
    return text;
}

std::vector<std::string> point_key_columns() {
    std::vector<std::string> columns;
    for (const parameter_info& p : parameter_table())
        if (p.id != parameter_id::seed) columns.emplace_back(p.column);
    // Every replication of a point gives the same sum: with a point seed of 9, replication 2 is
    // stored with seed 7, and 7 + 2 = 9.
    columns.emplace_back("seed + replication");
    return columns;
}

// With n key columns the key takes ?1 to ?n and the replication limit ?n+1, which bind_point_key
// leaves for the caller to bind. A limit of 0 matches no run.
std::string point_runs_condition() {
    const std::vector<std::string> key = point_key_columns();
    std::string condition;
    for (std::size_t i = 0; i < key.size(); ++i) condition += key[i] + " IS ?" + std::to_string(i + 1) + " AND ";
    return condition + "replication >= 0 AND replication < ?" + std::to_string(key.size() + 1);
}

namespace {

void bind_parameter(sqlite_statement& statement, int index, std::size_t i, const parameter_values& values,
                    unused_parameters unused) {
    const parameter_info& p = parameter_table()[i];
    // Tested before the kind, so that an unused choice or integer becomes NULL too.
    if (unused == unused_parameters::null && !is_applicable(i, values))
        statement.bind_null(index);
    else if (p.kind == parameter_kind::choice)
        statement.bind(index, p.choices[static_cast<std::size_t>(values[i])]);
    else if (p.kind == parameter_kind::integer)
        statement.bind(index, static_cast<std::int64_t>(values[i]));
    else
        statement.bind(index, values[i]);
}

}  // namespace

void bind_point_key(sqlite_statement& statement, const parameter_values& point) {
    constexpr std::size_t seed = index_of(parameter_id::seed);
    int index = 1;
    // The index advances only when a value is bound, so skipping the seed leaves no gap and its
    // value goes last. Unused parameters are bound as NULL to match the rows in `runs`.
    for (std::size_t i = 0; i < parameter_count; ++i)
        if (i != seed) bind_parameter(statement, index++, i, point, unused_parameters::null);
    statement.bind(index, static_cast<std::int64_t>(point[seed]));
}

void bind_parameters(sqlite_statement& statement, const parameter_values& values, int first,
                     unused_parameters unused) {
    for (std::size_t i = 0; i < parameter_count; ++i) bind_parameter(statement, first + static_cast<int>(i), i, values, unused);
}

// Here `first` is a result column, counted from 0, while bind_parameters counts statement
// parameters from 1.
parameter_values read_parameters(const sqlite_statement& row, int first) {
    parameter_values values{};
    for (std::size_t i = 0; i < parameter_count; ++i) {
        const parameter_info& p = parameter_table()[i];
        const int column = first + static_cast<int>(i);
        if (row.is_null(column) && p.default_value) {
            values[i] = *p.default_value;
        } else if (p.kind == parameter_kind::choice) {
            const std::string name = row.text(column);
            const std::optional<double> index = find_choice(p, name);
            if (!index)
                throw store_error("a run names the " + std::string(p.name) + " '" + name +
                                  "', which this build does not know (it knows " + choice_names(p) + ")");
            values[i] = *index;
        } else {
            values[i] = p.kind == parameter_kind::integer ? static_cast<double>(row.integer(column)) : row.real(column);
        }
    }
    return values;
}

}  // namespace resmac::study
