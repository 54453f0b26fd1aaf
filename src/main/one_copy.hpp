#pragma once
// What a start of the program does about the data folder's guard
// (os/single_copy.hpp), before any window: go on holding the folder, go on
// unguarded where the folder allows no lock, or end now, having handed over to
// the running copy or said what holds the folder. A held folder is never run
// beside.

#include "os/single_copy.hpp"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace dv {

struct CopyStart {
    // Going on: the folder held for the process's life; null where it is not guarded.
    std::shared_ptr<os::FolderGuard> guard;
    // Ending now with this code: 0 handed over to (or found) this user's running
    // copy, 101 the folder held by something else.
    std::optional<int> exit_code;
    std::vector<std::string> lines;  // for the error output, in order
};

CopyStart start_on_data_folder(const std::string& folder);

}  // namespace dv
