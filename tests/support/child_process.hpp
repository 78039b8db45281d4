#pragma once

// The one way the tests start a program: without a shell, standard input
// from /dev/null, standard output where a test wants it (a file, /dev/full, a
// pipe nobody reads), standard error captured, resource limits set in the
// child only, as `ulimit` in a shell would, and as another user on request.

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "files.hpp"

namespace resmac::testing {

// The child starts with SIGXFSZ at its default action, as a shell starts a
// command, so a tool that does not ignore it is killed by a write beyond the
// file size limit.
struct child_limits {
    std::optional<rlim_t> file_size;      // bytes
    std::optional<rlim_t> address_space;  // bytes
    // The file size limit set by /bin/sh's own `ulimit -f` before it execs the
    // tool, in whole 512-byte blocks, instead of by the test.
    bool file_size_by_shell = false;
};

struct child_result {
    int exit_code = -1;   // -1 when the child did not exit normally
    int signal = 0;       // the signal that ended it, if one did
    std::string out;      // what reached the output file, when it is one
    std::string err;
};

// Where the child's standard output goes.
enum class output_target { file, full_device, closed_pipe };

// Whom the child runs as: this process's user, or, when that is root, the
// unprivileged user 65534, who may not write a root-owned directory of mode 755.
enum class child_user { same, unprivileged };

namespace detail {

inline void set_limit(int resource, std::optional<rlim_t> bytes) {
    if (!bytes) return;
    const rlimit limit{*bytes, *bytes};
    if (setrlimit(resource, &limit) != 0) _exit(126);
}

// The program as execv takes it: a name without a slash is looked up on PATH
// here, before the fork, as a shell would look it up.
inline std::string program_path(const std::string& name) {
    if (name.find('/') != std::string::npos) return name;
    const char* path = std::getenv("PATH");
    std::istringstream directories(path != nullptr ? path : "");
    for (std::string directory; std::getline(directories, directory, ':');) {
        const std::filesystem::path candidate = std::filesystem::path(directory.empty() ? "." : directory) / name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
    }
    return name;
}

// The words the child runs: the program's, or /bin/sh's that sets the file
// size limit itself and then execs the program.
inline std::vector<std::string> words_to_run(const std::vector<std::string>& argv, const child_limits& limits) {
    std::vector<std::string> words = argv;
    words.at(0) = program_path(words.at(0));
    if (limits.file_size_by_shell && limits.file_size)
        words.insert(words.begin(), {"/bin/sh", "-c", "ulimit -f " + std::to_string(*limits.file_size / 512) +
                                                          " && exec \"$@\"",
                                     "sh"});
    return words;
}

inline std::vector<char*> pointers_to(std::vector<std::string>& words) {
    std::vector<char*> args;
    for (std::string& word : words) args.push_back(word.data());
    args.push_back(nullptr);
    return args;
}

// In the child: its standard streams, signals, limits and user, then the program.
[[noreturn]] inline void become(std::vector<char*>& args, int out, int err, const child_limits& limits,
                                child_user user) {
    const int in = open("/dev/null", O_RDONLY);
    if (out < 0 || err < 0 || in < 0) _exit(126);
    dup2(out, STDOUT_FILENO);
    dup2(err, STDERR_FILENO);
    dup2(in, STDIN_FILENO);
    signal(SIGPIPE, SIG_DFL);  // as a shell starts a command
    signal(SIGXFSZ, SIG_DFL);
    if (!limits.file_size_by_shell) set_limit(RLIMIT_FSIZE, limits.file_size);
    set_limit(RLIMIT_AS, limits.address_space);
    constexpr uid_t unprivileged_id = 65534;
    if (user == child_user::unprivileged && geteuid() == 0 &&
        (setgroups(0, nullptr) != 0 || setgid(unprivileged_id) != 0 || setuid(unprivileged_id) != 0))
        _exit(126);
    execv(args[0], args.data());
    _exit(127);
}

}  // namespace detail

// Starts `argv` and returns at once, its standard output and error going to
// these files (opened before the child changes user); -1 when no child could
// be made. The caller waits for it with wait_for_child.
inline pid_t start_child(const std::vector<std::string>& argv, const std::filesystem::path& out_file,
                         const std::filesystem::path& err_file, child_user user = child_user::same) {
    std::vector<std::string> words = detail::words_to_run(argv, {});
    std::vector<char*> args = detail::pointers_to(words);
    const pid_t pid = fork();
    if (pid == 0)
        detail::become(args, open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644),
                       open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), {}, user);
    return pid;
}

// The child's exit status, or -1 when it did not exit normally; the signal
// that ended it, if one did, in `signal`.
inline int wait_for_child(pid_t pid, int* signal = nullptr) {
    int status = 0;
    if (pid <= 0) return -1;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return -1;
    if (signal != nullptr) *signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs `argv` to its end.
inline child_result run_child(const std::vector<std::string>& argv, output_target target = output_target::file,
                              child_limits limits = {}, child_user user = child_user::same) {
    static std::atomic<int> counter{0};
    const std::filesystem::path out_path =
        std::filesystem::temp_directory_path() /
        ("resmac-child-" + std::to_string(getpid()) + "-" + std::to_string(counter++) + ".out");
    std::vector<std::string> words = detail::words_to_run(argv, limits);
    std::vector<char*> args = detail::pointers_to(words);

    // Standard error goes through a pipe, which no file size limit cuts short.
    // Both pipes close on exec, so that no other child holds them open.
    int err_pipe[2] = {-1, -1};
    int pipe_ends[2] = {-1, -1};
    if (pipe2(err_pipe, O_CLOEXEC) != 0) return {};
    if (target == output_target::closed_pipe) {
        if (pipe2(pipe_ends, O_CLOEXEC) != 0) return {};
        // The read end goes before the child exists, so that no write can ever
        // land in the pipe's buffer: the first one gets SIGPIPE.
        close(pipe_ends[0]);
    }
    const pid_t pid = fork();
    if (pid == 0) {
        const int out = target == output_target::file          ? open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644)
                        : target == output_target::full_device ? open("/dev/full", O_WRONLY)
                                                               : pipe_ends[1];
        detail::become(args, out, err_pipe[1], limits, user);
    }
    if (target == output_target::closed_pipe) close(pipe_ends[1]);
    child_result result;
    close(err_pipe[1]);
    char buffer[4096];
    for (ssize_t n; (n = read(err_pipe[0], buffer, sizeof buffer)) != 0;) {
        if (n > 0) result.err.append(buffer, static_cast<std::size_t>(n));
        else if (errno != EINTR) break;
    }
    close(err_pipe[0]);
    result.exit_code = wait_for_child(pid, &result.signal);
    if (target == output_target::file) result.out = read_file(out_path);
    std::error_code ignored;
    std::filesystem::remove(out_path, ignored);
    return result;
}

}  // namespace resmac::testing
