#include "study/reports/gnuplot_process.hpp"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <vector>

#include "study/programs.hpp"
#include "study/reports/plot.hpp"

extern char** environ;

namespace resmac::study {
namespace {

// A script file that removes itself.
class temporary_script {
public:
    explicit temporary_script(const std::string& script) {
        std::string pattern = (std::filesystem::temp_directory_path() / "resmac-study-plot-XXXXXX").string();
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        const int fd = mkstemp(name.data());
        if (fd < 0) throw plot_error(std::string("cannot create a temporary gnuplot script: ") + std::strerror(errno));
        path_ = name.data();
        const bool written = write_all(fd, script);
        ::close(fd);
        if (!written) {
            std::filesystem::remove(path_);
            throw plot_error("cannot write the temporary gnuplot script " + path_);
        }
    }
    ~temporary_script() {
        std::error_code ignored;
        std::filesystem::remove(path_, ignored);
    }
    temporary_script(const temporary_script&) = delete;
    temporary_script& operator=(const temporary_script&) = delete;
    const std::string& path() const { return path_; }

private:
    static bool write_all(int fd, const std::string& text) {
        std::size_t done = 0;
        while (done < text.size()) {
            const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            done += static_cast<std::size_t>(n);
        }
        return true;
    }
    std::string path_;
};

int wait_for(pid_t child) {
    int status = 0;
    while (::waitpid(child, &status, 0) < 0)
        if (errno != EINTR) return -1;
    return status;
}

}  // namespace

std::optional<std::filesystem::path> find_gnuplot() { return find_on_path("gnuplot"); }

void run_gnuplot(const std::string& script) {
    const auto gnuplot = find_gnuplot();
    if (!gnuplot)
        throw plot_error("gnuplot is not installed (on Debian: apt-get install gnuplot-nox); no plot was drawn");
    temporary_script file(script);
    std::string program = gnuplot->string();
    std::string argument = file.path();
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t child = 0;
    const int spawned = ::posix_spawn(&child, program.c_str(), nullptr, nullptr, argv, environ);
    if (spawned != 0) throw plot_error("cannot start " + program + ": " + std::strerror(spawned));
    const int status = wait_for(child);
    if (status < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw plot_error("gnuplot failed (see its message above); no plot was drawn");
}

}  // namespace resmac::study
