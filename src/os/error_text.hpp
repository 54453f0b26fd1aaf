#pragma once
// The operating system's text for an error number, as a file failure that reaches a
// page and the start-up's fatal message report it: "No such file or directory (os
// error 2)". The updater's messages are its own French sentences ending in the
// system's bare text.

#include <string>

namespace dv::os {

// The system's text for `errnum` followed by " (os error N)".
std::string error_text(int errnum);

}  // namespace dv::os
