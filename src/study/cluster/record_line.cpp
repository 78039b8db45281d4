/*
 * Turns a run record into one line of JSON ending in a checksum, and reads such a line back.
 * Writing builds the object, hashes its text and splices the checksum in as the last member.
 * Reading goes the other way: it cuts the checksum off, compares it with a hash of the remaining
 * text, and parses after that. The small readers throw bad_record on a wrong type, range or
 * missing member, and read_record_line turns this into a reason, so a damaged line is reported
 * without an exception reaching the caller for it.
 */
#include "study/cluster/record_line.hpp"

#include <cmath>
#include <cstdint>
#include <limits>
#include <sstream>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "model/core/durations.hpp"

#include "study/cluster/study_identity.hpp"
#include "study/plan/parameter_json.hpp"

namespace resmac::study {
namespace {

using json = nlohmann::ordered_json;

// Starts with a comma because it follows the last member of an object whose closing brace has been
// taken off.
constexpr std::string_view checksum_key = ",\"checksum\":\"";
// The reader cuts exactly this many characters, while the writer appends what hex_text returns, so
// the two lengths must agree.
constexpr std::size_t checksum_digits = 16;

// Derives from std::exception, so one handler in read_record_line covers it and the JSON library's
// own errors.
class bad_record : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// JSON has no NaN or infinities, and the library would dump all three as null. Here null means NaN
// alone and the infinities become texts, which number_from turns back.
json number(double value) {
    if (std::isnan(value)) return nullptr;
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    return value;
}

json numbers(const std::vector<double>& values) {
    json array = json::array();
    for (const double value : values) array.push_back(number(value));
    return array;
}

// {"frames_per_interval": n, "intervals": [[departed, total_delay_sum, requests, collided, queued], ...]}
json series_object(const run_series& series) {
    json intervals = json::array();
    for (const series_interval& s : series.intervals)
        intervals.push_back(numbers({s.departed, s.total_delay_sum, s.requests, s.collided, s.queued}));
    return {{"frames_per_interval", series.frames_per_interval}, {"intervals", std::move(intervals)}};
}

// The ordered json type keeps members in the order they are assigned here, so that order is also
// the order in the line. The series is left out when it has no frames per interval, which
// series_from would refuse as below 1.
json record_object(const run_record& record, std::string_view study) {
    const run_results& r = record.results;
    json object = json::object();
    object["study"] = study;
    object["program_version"] = record.program_version;
    object["program_commit"] = record.program_commit;
    object["parameters"] = parameter_object(values_of(record.parameters));
    object["replication"] = record.replication;
    object["status"] = record.status == run_status::done ? "done" : "failed";
    object["message"] = record.message;
    object["wall_time"] = number(record.wall_seconds);
    object["events_executed"] = static_cast<std::uint64_t>(r.events_executed);
    json figures = json::object();
    // Figures are keyed by name, not position, so the reader finds them whatever their order in
    // the line.
    for (std::size_t f = 0; f < figure_count; ++f) figures[std::string(figure_table()[f].name)] = number(r.figures[f]);
    object["figures"] = std::move(figures);
    object["max_attempt_loss_prob"] = number(r.max_attempt_loss_prob);
    object["uncollided_distribution"] = numbers(r.uncollided_distribution);
    json reattempts = json::array();
    for (const reattempt_group& group : r.reattempts)
        reattempts.push_back({{"offset_share", numbers(group.offset_share)}, {"mean_offset", number(group.mean_offset)}});
    object["reattempts"] = std::move(reattempts);
    object["success_by_attempt"] = numbers(r.success_by_attempt);
    object["attempt_share"] = numbers(r.attempt_share);
    if (r.series.frames_per_interval > 0) object["series"] = series_object(r.series);
    return object;
}

const json& member(const json& object, const char* key) {
    if (!object.is_object()) throw bad_record("an object was expected");
    const auto found = object.find(key);
    if (found == object.end()) throw bad_record(std::string("\"") + key + "\" is missing");
    return *found;
}

// The inverse of number(). A text other than "inf" or "-inf" falls through to the type check and
// is refused there.
double number_from(const json& value) {
    if (value.is_null()) return std::numeric_limits<double>::quiet_NaN();
    if (value.is_string()) {
        const std::string& text = value.get_ref<const std::string&>();
        if (text == "inf") return std::numeric_limits<double>::infinity();
        if (text == "-inf") return -std::numeric_limits<double>::infinity();
    }
    if (!value.is_number()) throw bad_record("a number was expected, not " + value.dump());
    return value.get<double>();
}

std::vector<double> numbers_from(const json& array) {
    if (!array.is_array()) throw bad_record("an array was expected, not " + array.dump());
    std::vector<double> values;
    values.reserve(array.size());
    for (const json& value : array) values.push_back(number_from(value));
    return values;
}

std::int64_t whole_from(const json& value, std::int64_t low, std::int64_t high) {
    if (!value.is_number_integer()) throw bad_record("a whole number was expected, not " + value.dump());
    const auto whole = value.get<std::int64_t>();
    if (whole < low || whole > high) throw bad_record(value.dump() + " is out of range");
    return whole;
}

std::string text_from(const json& value) {
    if (!value.is_string()) throw bad_record("a string was expected, not " + value.dump());
    return value.get<std::string>();
}

// Every argument of a run is a finite number. A null (how a NaN is written),
// an infinity or a text would make a record of no run, and a NaN among the
// values would break every comparison of runs that orders them.
double real_parameter_from(const json& value, std::string_view name) {
    if (!value.is_number() || !std::isfinite(value.get<double>()))
        throw bad_record("parameter " + std::string(name) + " must be a finite number, not " + value.dump());
    return value.get<double>();
}

// The rules and the values only some rules use came after the eleven
// arguments: a record without them, or with null for one its rules do not
// use, ran with the default.
double parameter_from(const json& object, const parameter_info& p) {
    const std::string name(p.name);
    // Position 0 marks the parameters that may be absent, and each of them needs a default_value,
    // since it is dereferenced unchecked. For the rest, member() throws when the key is missing.
    if (p.position == 0 && (!object.is_object() || !object.contains(name) || object.at(name).is_null()))
        return *p.default_value;
    const json& value = member(object, name.c_str());
    if (p.kind == parameter_kind::choice) {
        const std::string rule = text_from(value);
        // A choice is written as its name but held as its index, a double like the other parameter
        // values.
        if (const std::optional<double> index = find_choice(p, rule)) return *index;
        throw bad_record("the " + name + " \"" + rule + "\" is none of " + choice_names(p));
    }
    if (p.kind == parameter_kind::integer)
        return static_cast<double>(
            whole_from(value, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
    return real_parameter_from(value, p.name);
}

// Values are filled by table index, the layout parameters_from takes, so the order of keys in the
// line does not matter.
run_parameters parameters_from_object(const json& object) {
    parameter_values values{};
    for (std::size_t i = 0; i < parameter_count; ++i) values[i] = parameter_from(object, parameter_table()[i]);
    return parameters_from(values);
}

run_series series_from(const json& object) {
    run_series series;
    series.frames_per_interval =
        static_cast<int>(whole_from(member(object, "frames_per_interval"), 1, std::numeric_limits<std::int32_t>::max()));
    // The duration is not in the line; it is worked out again from the frame count.
    series.interval_duration = series.frames_per_interval * FRAME_DURATION;
    const json& intervals = member(object, "intervals");
    if (!intervals.is_array()) throw bad_record("\"intervals\" is not an array");
    for (const json& interval : intervals) {
        const std::vector<double> n = numbers_from(interval);
        // The five numbers are taken by position, so their order must match the one series_object
        // writes.
        if (n.size() != 5) throw bad_record("an interval of a series has five numbers, not " + std::to_string(n.size()));
        series.intervals.push_back({n[0], n[1], n[2], n[3], n[4]});
    }
    return series;
}

run_record record_from(const json& object) {
    run_record record;
    record.parameters = parameters_from_object(member(object, "parameters"));
    record.replication = static_cast<int>(whole_from(member(object, "replication"), 0, max_study_runs));
    const std::string status = text_from(member(object, "status"));
    // Other words are refused first, so the conditional below can take whatever is not "done" as
    // failed.
    if (status != "done" && status != "failed") throw bad_record("status \"" + status + "\" is neither done nor failed");
    record.status = status == "done" ? run_status::done : run_status::failed;
    record.message = text_from(member(object, "message"));
    record.program_version = text_from(member(object, "program_version"));
    // Records written before builds named their commit say nothing of it.
    if (object.contains("program_commit")) record.program_commit = text_from(object.at("program_commit"));
    record.wall_seconds = number_from(member(object, "wall_time"));

    run_results& r = record.results;
    // The parameters and stored_max_attempt inside the results are not written separately; they
    // are restored from the record's own parameters.
    r.parameters = record.parameters;
    r.stored_max_attempt = stored_max_attempt(record.parameters.max_attempt);
    r.events_executed = static_cast<double>(
        whole_from(member(object, "events_executed"), 0, std::numeric_limits<std::int64_t>::max()));
    const json& figures = member(object, "figures");
    for (std::size_t f = 0; f < figure_count; ++f)
        r.figures[f] = number_from(member(figures, std::string(figure_table()[f].name).c_str()));
    r.max_attempt_loss_prob = number_from(member(object, "max_attempt_loss_prob"));
    r.uncollided_distribution = numbers_from(member(object, "uncollided_distribution"));
    const json& reattempts = member(object, "reattempts");
    if (!reattempts.is_array()) throw bad_record("\"reattempts\" is not an array");
    for (const json& group : reattempts)
        r.reattempts.push_back({numbers_from(member(group, "offset_share")), number_from(member(group, "mean_offset"))});
    r.success_by_attempt = numbers_from(member(object, "success_by_attempt"));
    r.attempt_share = numbers_from(member(object, "attempt_share"));
    if (object.contains("series")) r.series = series_from(object.at("series"));
    // Neither stopped_early nor the diagnostics are in the line: the status gives the first, and
    // the message is split at line breaks for the second. "a\nb" gives two diagnostics, an empty
    // message none.
    r.stopped_early = record.status == run_status::failed;
    std::istringstream lines(record.message);
    for (std::string line; std::getline(lines, line);) r.diagnostics.push_back(line);
    return record;
}

}  // namespace

std::string record_line(const run_record& record, std::string_view study) {
    std::string body = record_object(record, study).dump();
    // The hash covers the object with its closing brace and without the checksum: for {"a":1} it
    // is taken over those seven characters, and the line becomes {"a":1,"checksum":"..."}.
    const std::string checksum = hex_text(fnv1a_hash(body));
    body.pop_back();  // the closing brace, put back after the checksum
    return body + std::string(checksum_key) + checksum + "\"}";
}

line_reading read_record_line(std::string_view line) {
    // The key's 13 characters, 16 digits and the closing quote and brace make 31.
    const std::size_t tail = checksum_key.size() + checksum_digits + 2;
    // The length test must come first: on a shorter line the subtraction would wrap around and
    // substr would throw outside the try block.
    if (line.size() < tail || line.substr(line.size() - tail, checksum_key.size()) != checksum_key ||
        line.substr(line.size() - 2) != "\"}")
        return {std::nullopt, "damaged record: no checksum at its end"};
    // Putting the brace back restores the very text record_line hashed. Hashing that text, rather
    // than a new dump of the parsed object, means number formatting cannot cause a mismatch.
    const std::string body = std::string(line.substr(0, line.size() - tail)) + "}";
    const std::string_view checksum = line.substr(line.size() - checksum_digits - 2, checksum_digits);
    if (hex_text(fnv1a_hash(body)) != checksum) return {std::nullopt, "damaged record: its checksum does not match"};
    // A matching checksum shows just that the text is unchanged; a record lacking a required
    // member still fails here.
    try {
        const json object = json::parse(body);
        return {study_record{text_from(member(object, "study")), record_from(object)}, ""};
    } catch (const std::exception& error) {
        return {std::nullopt, std::string("damaged record: ") + error.what()};
    }
}

}  // namespace resmac::study
