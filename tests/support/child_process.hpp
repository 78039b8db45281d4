#pragma once

// Runs a built executable in a child process with its standard output sent
// where a test wants it (a file, /dev/full, a pipe nobody reads) and with
// resource limits set in the child only, as `ulimit` in a shell would.

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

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

inline std::string file_contents(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

namespace detail {

inline void set_limit(int resource, std::optional<rlim_t> bytes) {
    if (!bytes) return;
    const rlimit limit{*bytes, *bytes};
    if (setrlimit(resource, &limit) != 0) _exit(126);
}

}  // namespace detail

inline child_result run_child(const std::vector<std::string>& argv, output_target target = output_target::file,
                              child_limits limits = {}) {
    static std::atomic<int> counter{0};
    const std::filesystem::path base = std::filesystem::temp_directory_path() /
                                       ("resmac-child-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
    const std::string out_path = base.string() + ".out";
    std::vector<std::string> words = argv;
    if (limits.file_size_by_shell && limits.file_size)
        words.insert(words.begin(), {"/bin/sh", "-c", "ulimit -f " + std::to_string(*limits.file_size / 512) +
                                                          " && exec \"$@\"",
                                     "sh"});
    std::vector<char*> args;
    for (const std::string& a : words) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    // Standard error goes through a pipe, which no file size limit cuts short.
    int err_pipe[2] = {-1, -1};
    int pipe_ends[2] = {-1, -1};
    if (pipe(err_pipe) != 0) return {};
    if (target == output_target::closed_pipe) {
        if (pipe(pipe_ends) != 0) return {};
        // The read end goes before the child exists, so that no write can ever
        // land in the pipe's buffer: the first one gets SIGPIPE.
        close(pipe_ends[0]);
    }
    const pid_t pid = fork();
    if (pid == 0) {
        const int out = target == output_target::file          ? open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644)
                        : target == output_target::full_device ? open("/dev/full", O_WRONLY)
                                                               : pipe_ends[1];
        const int in = open("/dev/null", O_RDONLY);
        if (out < 0 || in < 0) _exit(126);
        close(err_pipe[0]);
        dup2(out, STDOUT_FILENO);
        dup2(err_pipe[1], STDERR_FILENO);
        dup2(in, STDIN_FILENO);
        signal(SIGPIPE, SIG_DFL);  // as a shell starts a command
        signal(SIGXFSZ, SIG_DFL);
        if (!limits.file_size_by_shell) detail::set_limit(RLIMIT_FSIZE, limits.file_size);
        detail::set_limit(RLIMIT_AS, limits.address_space);
        execv(args[0], args.data());
        _exit(127);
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
    int status = 0;
    if (pid > 0 && waitpid(pid, &status, 0) == pid) {
        if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
        if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    }
    if (target == output_target::file) result.out = file_contents(out_path);
    std::error_code ignored;
    std::filesystem::remove(out_path, ignored);
    return result;
}

}  // namespace resmac::testing
