#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "study/cluster/record_line.hpp"
#include "study/cluster/share_assignment.hpp"
#include "study/running/runner.hpp"

namespace resmac::study {

// A share file that cannot be read, repaired or written; one complete line.
class share_file_error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Writes `text` as the whole file at `path`, created or emptied first; a
// symbolic link in its place is refused, never followed. For the files `jobs`
// and `slurm` write into a share directory.
void write_file_of_its_own(const std::filesystem::path& path, std::string_view text);

// DIR/share-I-of-N.jsonl, I written with as many digits as N so that the
// files sort in share order.
std::filesystem::path share_file_path(const std::filesystem::path& directory, const share_slice& share);

// The share files in a directory, sorted by name.
std::vector<std::filesystem::path> share_files_in(const std::filesystem::path& directory);

struct share_line {
    std::size_t number = 0;  // from 1
    std::string text;
    line_reading reading;    // a last line without its newline is always torn
};

// Every line of a share file, in order.
std::vector<share_line> read_share_file(const std::filesystem::path& path);

// The file of one share, opened for appending by this process alone; a
// symbolic link in its place is refused.
// Opening it keeps its complete records of `study` and drops any torn or
// damaged line; a record of another study is refused. Each record is written
// with one write and synced before the next.
class share_writer : public run_sink {
public:
    share_writer(const std::filesystem::path& path, const std::string& study);
    ~share_writer() override;
    share_writer(const share_writer&) = delete;
    share_writer& operator=(const share_writer&) = delete;

    // The runs the file held when it was opened.
    const std::vector<run_identity>& held() const { return held_; }
    // Lines dropped when the file was opened.
    std::size_t dropped() const { return dropped_; }

    stored_runs keep(const std::vector<run_record>& group) override;

private:
    std::filesystem::path path_;
    std::string study_;
    int fd_ = -1;
    std::vector<run_identity> held_;
    std::size_t dropped_ = 0;
};

}  // namespace resmac::study
