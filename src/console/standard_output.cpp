#include "console/standard_output.hpp"

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>

namespace resmac {

void let_writes_beyond_file_size_limit_fail() { ::signal(SIGXFSZ, SIG_IGN); }

int finish_standard_output(std::string_view program, int status) {
    std::cout.flush();
    const bool stream_failed = std::cout.fail() || std::ferror(stdout) != 0;
    const bool flush_failed = std::fflush(stdout) != 0;
    // Some file systems report a failed write only when the file is closed.
    const bool close_failed = ::close(STDOUT_FILENO) != 0;
    if (!stream_failed && !flush_failed && !close_failed) return status;
    std::cerr << program << ": writing standard output failed; what it shows is incomplete" << std::endl;
    return status == 0 ? 1 : status;
}

}  // namespace resmac
