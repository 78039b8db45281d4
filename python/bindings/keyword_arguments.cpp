#include "keyword_arguments.hpp"

#include <algorithm>
#include <climits>
#include <optional>

#include "console/closest_name.hpp"
#include "model/tables/parameter_table.hpp"
#include "model/tables/validation.hpp"
#include "text/argument_messages.hpp"

namespace resmac::python {
namespace py = pybind11;
namespace {

std::string type_name(py::handle value) { return Py_TYPE(value.ptr())->tp_name; }

[[noreturn]] void refuse_type(std::string_view caller, const std::string& keyword, const char* wanted,
                              py::handle value) {
    throw py::type_error(std::string(caller) + "(): " + keyword + " must be " + wanted + ", got " + type_name(value) + " " +
                         py::repr(value).cast<std::string>());
}

// An int or a numpy integer; a float, even 3.0, or a bool is refused. Returns
// the digits of a whole number outside the 32-bit range, which the simulator
// refuses in its turn, and stores the others.
std::optional<std::string> read_whole_number(std::string_view caller, run_parameters& values,
                                             const parameter_info& info, const std::string& keyword,
                                             py::handle value) {
    if (PyBool_Check(value.ptr()) || !PyIndex_Check(value.ptr())) refuse_type(caller, keyword, "an int", value);
    const auto number = py::reinterpret_steal<py::int_>(PyNumber_Index(value.ptr()));
    if (!number) throw py::error_already_set();
    int overflow = 0;
    const long long held = PyLong_AsLongLongAndOverflow(number.ptr(), &overflow);
    if (overflow != 0 || held < INT_MIN || held > INT_MAX) return py::repr(number).cast<std::string>();
    values.*info.integer_member = static_cast<int>(held);
    return std::nullopt;
}

// A float or an int (numpy's included); text and bools are refused.
void read_real_number(std::string_view caller, run_parameters& values, const parameter_info& info,
                      const std::string& keyword, py::handle value) {
    if (PyBool_Check(value.ptr()) || PyUnicode_Check(value.ptr()) || PyBytes_Check(value.ptr()))
        refuse_type(caller, keyword, "a float", value);
    const double number = PyFloat_AsDouble(value.ptr());
    if (number == -1.0 && PyErr_Occurred()) {
        if (!PyErr_ExceptionMatches(PyExc_TypeError)) throw py::error_already_set();
        PyErr_Clear();
        refuse_type(caller, keyword, "a float", value);
    }
    values.*info.real_member = number;
}

// A rule's name as a str; anything else, or a name the rule list lacks, is refused.
void read_choice(std::string_view caller, run_parameters& values, const parameter_info& info,
                 const std::string& keyword, py::handle value) {
    if (!PyUnicode_Check(value.ptr())) refuse_type(caller, keyword, "a str", value);
    const std::string name = value.cast<std::string>();
    const std::optional<double> index = find_choice(info, name);
    if (!index)
        throw py::value_error(std::string(caller) + "(): " + keyword + " '" + name + "' is none of " +
                              choice_names(info));
    values.*info.integer_member = static_cast<int>(*index);
}

// A value only one rule uses, given where the call's rules do not use it, is
// a mistake: it would change nothing.
void refuse_unused(std::string_view caller, const py::dict& keywords, const run_parameters& values) {
    for (const parameter_info& info : parameter_table())
        if (info.only_for && keywords.contains(keyword_of(info.name)) && !applies(info, values))
            throw py::type_error(std::string(caller) + "(): " + applies_only_text(info));
}

void refuse_unknown_keywords(std::string_view caller, const py::dict& keywords) {
    std::vector<std::string> known;
    for (const parameter_info& info : parameter_table()) known.push_back(keyword_of(info.name));
    for (const auto& [key, value] : keywords) {
        const std::string name = py::str(key).cast<std::string>();
        if (std::find(known.begin(), known.end(), name) != known.end()) continue;
        std::string message = std::string(caller) + "() got an unexpected keyword argument '" + name + "'";
        if (const auto meant = closest_name(name, known)) message += "; did you mean '" + *meant + "'?";
        throw py::type_error(message);
    }
}

// The keywords' values over the table's defaults, with the digits of every
// whole number that does not fit, by parameter index.
struct read_keywords {
    run_parameters values = parameters_with_defaults();
    std::array<std::optional<std::string>, parameter_count> unrepresentable;
};

read_keywords read_all(std::string_view caller, const py::dict& keywords) {
    refuse_unknown_keywords(caller, keywords);
    read_keywords read;
    for (const parameter_info& info : parameter_table()) {
        const std::string keyword = keyword_of(info.name);
        if (!keywords.contains(keyword)) {
            if (info.default_value) continue;
            throw py::type_error(std::string(caller) + "() missing required keyword argument '" + keyword + "'");
        }
        const py::object value = keywords[keyword.c_str()];
        if (info.kind == parameter_kind::choice)
            read_choice(caller, read.values, info, keyword, value);
        else if (info.kind == parameter_kind::integer)
            read.unrepresentable[index_of(info.id)] = read_whole_number(caller, read.values, info, keyword, value);
        else
            read_real_number(caller, read.values, info, keyword, value);
    }
    refuse_unused(caller, keywords, read.values);
    return read;
}

void warn(py::handle category, std::string_view text) {
    // Level 2: the warning names the line that called resmac.simulate.
    if (PyErr_WarnEx(category.ptr(), std::string(text).c_str(), 2) != 0) throw py::error_already_set();
}

}  // namespace

std::string keyword_of(std::string_view study_name) {
    std::string keyword(study_name);
    std::replace(keyword.begin(), keyword.end(), '-', '_');
    return keyword;
}

run_parameters accepted_parameters(const py::dict& keywords, py::handle unlimited_warning, std::string_view caller) {
    const read_keywords read = read_all(caller, keywords);
    for (const parameter_info& info : parameter_table()) {
        if (const auto& digits = read.unrepresentable[index_of(info.id)])
            throw py::value_error(unrepresentable_line(info.id, *digits));
        if (auto refused = check_argument(info.id, read.values)) throw py::value_error(refusal_line(*refused));
        if (info.id == parameter_id::max_attempt && attempts_unlimited(read.values.max_attempt))
            warn(unlimited_warning, unlimited_attempts_notice);
    }
    if (auto refused = check_whole_run(read.values)) throw py::value_error(refusal_line(*refused));
    return read.values;
}

}  // namespace resmac::python
