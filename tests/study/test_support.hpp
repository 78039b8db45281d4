#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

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
std::string read_file(const std::filesystem::path& path);

// Ten fixed arguments whose runs take well under a millisecond; the seed is
// left to [replications].
extern const char* const quick_base;

// The text with every "-nan" written "nan": the store keeps no sign for a
// value that is not a number, while the report prints the sign it had.
std::string without_nan_signs(std::string text);

struct process_result {
    int exit_code = -1;
    std::string out;
    std::string err;
};

// Starts `argv` (no shell) with standard output and error going to files.
pid_t start_process(const std::vector<std::string>& argv, const std::filesystem::path& out_file,
                    const std::filesystem::path& err_file);
// The exit status, or -1 when the process did not exit normally.
int wait_for_exit(pid_t pid);
process_result run_process(const std::vector<std::string>& argv, const std::filesystem::path& scratch);

}  // namespace resmac::study::testing
