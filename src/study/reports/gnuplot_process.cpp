/*
 * Runs gnuplot on a script held in a temporary file and reports trouble as plot_error. run_gnuplot
 * finds the executable, writes the script, waits for the child and checks its exit status. The
 * temporary_script object outlives the wait, so the file exists for as long as gnuplot reads it,
 * and it is removed on return or throw.
 */
#include "study/reports/gnuplot_process.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <vector>

#include "study/child_process.hpp"
#include "study/plan/study_file.hpp"
#include "study/programs.hpp"
#include "study/reports/plot.hpp"

namespace resmac::study {
namespace {

// A script file that removes itself.
class temporary_script {
public:
    explicit temporary_script(const std::string& script) {
        std::string pattern = (std::filesystem::temp_directory_path() / "resmac-study-plot-XXXXXX").string();
        std::vector<char> name(pattern.begin(), pattern.end());
        // mkstemp replaces the X's in place, so it needs a writable, null-terminated buffer.
        name.push_back('\0');
        const int fd = mkstemp(name.data());
        if (fd < 0) throw plot_error(std::string("cannot create a temporary gnuplot script: ") + std::strerror(errno));
        path_ = name.data();
        const bool written = write_all(fd, script);
        ::close(fd);
        if (!written) {
            // A destructor does not run for an object whose constructor throws, so the file has to
            // be removed here.
            std::filesystem::remove(path_);
            throw plot_error("cannot write the temporary gnuplot script " + path_);
        }
    }
    ~temporary_script() {
        // The overload with an error code keeps a failed removal from throwing out of the
        // destructor.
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
            // An interrupted write is retried, and a partial one resumes at `done`.
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            done += static_cast<std::size_t>(n);
        }
        return true;
    }
    std::string path_;
};

}  // namespace

std::optional<std::filesystem::path> find_gnuplot() { return find_on_path("gnuplot"); }

void run_gnuplot(const std::string& script) {
    const auto gnuplot = find_gnuplot();
    if (!gnuplot)
        throw plot_error("gnuplot is not installed (on Debian: apt-get install gnuplot-nox); no plot was drawn");
    temporary_script file(script);
    int status = -1;
    try {
        status = run_waiting({gnuplot->string(), file.path()});
    } catch (const study_error& not_started) {
        throw plot_error(not_started.what());
    }
    if (status != 0) throw plot_error("gnuplot failed (see its message above); no plot was drawn");
}

}  // namespace resmac::study
