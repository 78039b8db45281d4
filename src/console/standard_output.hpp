#pragma once

#include <string_view>

namespace resmac {

// Ignores SIGXFSZ, which by default ends a process silently (status 153 in a
// shell) when a write goes past the file size limit (`ulimit -f`). Ignored, the
// write fails with EFBIG instead, and the tool reports it as it reports a full
// disk. Called first thing in main.
void let_writes_beyond_file_size_limit_fail();

// Flushes and closes standard output, so that output lost to a full disk, a
// file size limit or a closed descriptor is found before the process ends.
// Returns `status` when everything was written; otherwise writes one line on
// standard error and returns 1 (or `status`, when that already reports a
// failure). A write to a closed pipe ends the process by SIGPIPE as usual.
int finish_standard_output(std::string_view program, int status);

}  // namespace resmac
