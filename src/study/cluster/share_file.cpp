/*
 * Finished runs are kept in append-only files of one record per line, built to survive a process
 * that is killed in the middle of a write. A share_writer locks its file, reads it through
 * read_share_file(), replaces it if some lines are unreadable, and then appends synced records
 * through keep(). The helpers report failures as share_file_error and close their descriptor
 * before the error leaves them. Readers find the files by name with share_files_in() and take no
 * lock.
 */
#include "study/cluster/share_file.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <utility>

namespace resmac::study {
namespace {

constexpr std::string_view share_prefix = "share-";
constexpr std::string_view share_suffix = ".jsonl";

// padded(7, 3) gives "007"; a number already as wide as the width is left whole.
std::string padded(std::size_t value, std::size_t width) {
    std::string text = std::to_string(value);
    return std::string(width > text.size() ? width - text.size() : 0, '0') + text;
}

std::string system_error(const std::string& what) { return what + ": " + std::strerror(errno); }

void write_all(int fd, std::string_view text, const std::filesystem::path& path) {
    // write() may take only part of the text, so the loop drops what was written and goes on with
    // the rest. A signal that interrupts it before a byte is written (EINTR) means another try,
    // not a failure.
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw share_file_error(system_error("cannot write " + path.string()));
        text.remove_prefix(static_cast<std::size_t>(n));
    }
}

void sync(int fd, const std::filesystem::path& path) {
    if (::fsync(fd) != 0) throw share_file_error(system_error("cannot sync " + path.string()));
}

// A rename is a change to the directory, so the directory itself must be synced before the new
// name is sure to survive a crash.
void sync_directory(const std::filesystem::path& directory) {
    const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) throw share_file_error(system_error("cannot open " + directory.string()));
    const int synced = ::fsync(fd);
    ::close(fd);
    if (synced != 0) throw share_file_error(system_error("cannot sync " + directory.string()));
}

// The files of a share directory are written only as files of their own: a
// symbolic link in the place of one (to any file the user may write) is
// refused, never followed.
[[noreturn]] void refuse_to_open(const std::filesystem::path& path) {
    // With O_NOFOLLOW, open() reports a symbolic link at the end of the path as ELOOP. This reads
    // errno, so call it straight after the failed open().
    if (errno == ELOOP)
        throw share_file_error(path.string() +
                               ": is a symbolic link; the files of a share directory are written only as files of "
                               "their own, so remove the link");
    throw share_file_error(system_error("cannot open " + path.string()));
}

// Replaces the file by its good lines: written beside it, synced, renamed over it.
void rewrite_with(const std::filesystem::path& path, const std::vector<const share_line*>& kept) {
    // Being beside the file, the temporary can be renamed over it in one step. Its name ends in
    // ".repair", so share_files_in() passes over one left by an interrupted repair, and O_TRUNC
    // empties it on the next.
    const std::filesystem::path temporary = path.string() + ".repair";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) refuse_to_open(temporary);
    try {
        for (const share_line* line : kept) write_all(fd, line->text + "\n", temporary);
        // The content must be on disk before the rename; otherwise a crash could leave the share's
        // name on an incomplete file and lose records that were good.
        sync(fd, temporary);
    } catch (...) {
        ::close(fd);
        throw;
    }
    ::close(fd);
    if (::rename(temporary.c_str(), path.c_str()) != 0)
        throw share_file_error(system_error("cannot replace " + path.string()));
    sync_directory(path.parent_path());
}

// Opens the file for appending, locked against a second process on the same share.
int open_locked(const std::filesystem::path& path) {
    // There is no O_TRUNC here, because the records of an earlier start must stay. O_APPEND puts
    // each write at the current end of the file.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) refuse_to_open(path);
    // LOCK_NB makes a second process fail at once instead of waiting. The lock belongs to the open
    // descriptor and ends when that is closed, also when the process dies, so no stale lock needs
    // clearing.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        throw share_file_error(path.string() + ": another process is running this share");
    }
    return fd;
}

}  // namespace

void write_file_of_its_own(const std::filesystem::path& path, std::string_view text) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) refuse_to_open(path);
    try {
        write_all(fd, text, path);
    } catch (...) {
        ::close(fd);
        throw;
    }
    // Some file systems report a failed write only on close, so its result counts as well. Unlike
    // a repaired share, this file is not synced.
    if (::close(fd) != 0) throw share_file_error(system_error("cannot write " + path.string()));
}

std::filesystem::path share_file_path(const std::filesystem::path& directory, const share_slice& share) {
    // Share 3 of 12 becomes share-03-of-12.jsonl; without the zero, share 10 would sort before
    // share 2.
    const std::size_t width = std::to_string(share.count).size();
    return directory / (std::string(share_prefix) + padded(share.index, width) + "-of-" +
                        std::to_string(share.count) + std::string(share_suffix));
}

std::vector<std::filesystem::path> share_files_in(const std::filesystem::path& directory) {
    std::error_code error;
    std::vector<std::filesystem::path> files;
    // A directory that cannot be opened sets the error and yields an empty range, so the loop is
    // passed over and the check below throws.
    for (const auto& entry : std::filesystem::directory_iterator(directory, error)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with(share_prefix) && name.ends_with(share_suffix) && entry.is_regular_file())
            files.push_back(entry.path());
    }
    if (error) throw share_file_error("cannot read the directory " + directory.string() + ": " + error.message());
    std::sort(files.begin(), files.end());
    return files;
}

std::vector<share_line> read_share_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw share_file_error(system_error("cannot open " + path.string()));
    std::vector<share_line> lines;
    for (std::string text; std::getline(in, text);) {
        share_line line{lines.size() + 1, std::move(text), {}};
        // getline() reaches the end of the file only when no newline closed the line. The newline
        // is the last byte of a record, so such a line counts as torn even if its JSON is whole;
        // appending after it would also join two records on one line.
        if (in.eof())
            line.reading.problem = "torn record: the line ends before its newline";
        else
            line.reading = read_record_line(line.text);
        lines.push_back(std::move(line));
    }
    if (in.bad()) throw share_file_error(system_error("cannot read " + path.string()));
    return lines;
}

share_writer::share_writer(const std::filesystem::path& path, const std::string& study) : path_(path), study_(study) {
    fd_ = open_locked(path);
    try {
        const std::vector<share_line> lines = read_share_file(path);
        std::vector<const share_line*> kept;
        for (const share_line& line : lines) {
            if (!line.reading.found) continue;
            // This throws before the repair below, so a file with another study's record is left
            // as it was, torn lines included.
            if (line.reading.found->study != study)
                throw share_file_error(path.string() + ":" + std::to_string(line.number) +
                                       ": a record of another study (" + line.reading.found->study +
                                       "); give this study another --out directory");
            kept.push_back(&line);
            held_.push_back(line.reading.found->record.identity());
        }
        dropped_ = lines.size() - kept.size();
        // With five lines of which four are good, one is dropped and the file is rewritten with
        // four; with none dropped it is not touched. The old descriptor would still point to the
        // replaced file, where appended records would be lost. Setting fd_ to -1 keeps the handler
        // below from closing it twice if reopening fails.
        if (dropped_ > 0) {
            // The repaired file is a new one: append to it, under a new lock.
            rewrite_with(path, kept);
            ::close(std::exchange(fd_, -1));
            fd_ = open_locked(path);
        }
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so the descriptor
        // and its lock are released here.
        if (fd_ >= 0) ::close(fd_);
        throw;
    }
}

share_writer::~share_writer() {
    if (fd_ >= 0) ::close(fd_);
}

// A run is counted only once its record is synced. If a write fails, the exception leaves the
// earlier records of the group in the file. Failed runs are stored too and count in both numbers:
// three records with one failure give 3 and 1.
stored_runs share_writer::keep(const std::vector<run_record>& group) {
    stored_runs added;
    for (const run_record& record : group) {
        write_all(fd_, record_line(record, study_) + "\n", path_);
        sync(fd_, path_);
        ++added.runs;
        if (record.status == run_status::failed) ++added.failed;
    }
    return added;
}

}  // namespace resmac::study
