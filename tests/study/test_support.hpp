#pragma once

#include <sys/types.h>

#include <cctype>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "study/store/run_record.hpp"
#include "../support/child_process.hpp"

namespace resmac::study::testing {

// A fresh directory under the system's temporary directory, removed at the end.
class scratch_directory {
public:
    scratch_directory();
    ~scratch_directory();
    scratch_directory(const scratch_directory&) = delete;
    scratch_directory& operator=(const scratch_directory&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

std::filesystem::path write_file(const std::filesystem::path& path, std::string_view text);

// The tests' one file reader and one way to start a program (tests/support).
using resmac::testing::child_result;
using resmac::testing::read_file;
using resmac::testing::run_child;
using resmac::testing::start_child;
using resmac::testing::wait_for_child;

// Names a parameterised test after its case's `what`, every character that is
// not a letter or digit turned into '_'.
struct case_name {
    template <typename Info>
    std::string operator()(const Info& info) const {
        std::string name = info.param.what;
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        return name;
    }
};

// Ten fixed arguments whose runs take well under a millisecond; the seed is
// left to [replications].
extern const char* const quick_base;

// File names that a shell, GNU parallel or a line-by-line reader could take
// for something else: blanks, quotes, command substitutions, separators,
// globs, parallel's replacement strings, newlines and other control
// characters. A name with a command in it runs `touch pwned` (or PWNED) in
// the current directory.
extern const std::vector<std::string> hostile_names;

// The text with every "-nan" written "nan": the store keeps no sign for a
// value that is not a number, while the report prints the sign it had.
std::string without_nan_signs(std::string text);

// Every number the same double, bit for bit; a NaN only has to stay a NaN
// (null and the database keep no sign for it).
void expect_same_bits(const std::vector<double>& a, const std::vector<double>& b, const std::string& what);

// Both databases hold the same runs with the same status, message, events,
// figures and distributions, bit for bit.
void expect_same_runs(const std::filesystem::path& database, const std::filesystem::path& reference);

// Runs `argv` as a user who may not write `directory` nor the files in it:
// as root the child drops to the unprivileged user 65534 (who may not write
// a root-owned directory of mode 755); otherwise the directory and its files
// are made read-only for the run and given back their modes afterwards.
child_result run_process_without_write_access(const std::vector<std::string>& argv,
                                              const std::filesystem::path& directory,
                                              const std::filesystem::path& scratch);

// Builds at `to` a database of an old schema version, 1 or 4, in WAL mode,
// holding every run of the results database `from` (same ids) with its
// distributions a row per number in the child tables: version 1 has the
// first tables as they were defined then, version 4 adds the index by point,
// the claims and the commit column.
void make_old_version_copy(const std::filesystem::path& from, const std::filesystem::path& to, int version);

// Every run the database holds, of any study, with everything stored about
// it, in the order they were stored; read through the store's own reader.
std::vector<run_record> all_runs(const std::filesystem::path& db);

// One value straight from SQLite, to see what the file itself holds; "NULL"
// for a null and "(no row)" when the query gives none.
std::string raw_value(const std::filesystem::path& db, const std::string& sql);
// Runs statements that change the database, as a hand with sqlite3 would.
void raw_change(const std::filesystem::path& db, const std::string& sql);
// The same with the databases `a` and `b` attached under those names.
std::string raw_value_attached(const std::filesystem::path& a, const std::filesystem::path& b, const std::string& sql);

}  // namespace resmac::study::testing
