#pragma once

namespace dv {

// Past a file-size limit (ulimit -f) the system ends the process with SIGXFSZ
// at the first write beyond it. Ignored, that write fails with EFBIG instead
// and becomes the command's write error, as a full disk would. Both program
// entries call this first, before any thread starts.
void let_file_size_limit_fail_writes();

}  // namespace dv
