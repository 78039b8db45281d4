/*
 * Starts a program from an argument vector and waits for it to end, gathering its standard output
 * through a pipe or leaving it alone. A failure to start becomes a study_error; a child ended by a
 * signal gives status -1.
 */
#include "study/child_process.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "study/plan/study_file.hpp"

extern char** environ;

namespace resmac::study {
namespace {

pid_t start(const std::vector<std::string>& argv, const posix_spawn_file_actions_t* actions) {
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    pid_t child = 0;
    const int spawned = ::posix_spawn(&child, args[0], actions, nullptr, args.data(), environ);
    if (spawned != 0) throw study_error("cannot start " + argv[0] + ": " + std::strerror(spawned));
    return child;
}

int exit_status_of(pid_t child) {
    int status = 0;
    while (::waitpid(child, &status, 0) < 0)
        if (errno != EINTR) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

child_output run_collecting(const std::vector<std::string>& argv) {
    int pipe_ends[2];
    if (::pipe2(pipe_ends, O_CLOEXEC) != 0) throw study_error(std::string("cannot create a pipe: ") + std::strerror(errno));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // O_CLOEXEC drops both pipe ends in the child, but the copy made at standard output does not
    // carry that flag and stays open.
    posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDOUT_FILENO);
    pid_t child = 0;
    try {
        child = start(argv, &actions);
    } catch (...) {
        posix_spawn_file_actions_destroy(&actions);
        ::close(pipe_ends[0]);
        ::close(pipe_ends[1]);
        throw;
    }
    // Our write end must close before the loop: while it is open, read never returns 0 and the
    // loop would not end.
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe_ends[1]);
    child_output result;
    char buffer[4096];
    for (ssize_t n; (n = ::read(pipe_ends[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        result.out.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(pipe_ends[0]);
    // Waiting comes after draining: a child with more output than the pipe holds would block on
    // its write, and both would wait forever.
    result.status = exit_status_of(child);
    return result;
}

int run_waiting(const std::vector<std::string>& argv) { return exit_status_of(start(argv, nullptr)); }

}  // namespace resmac::study
