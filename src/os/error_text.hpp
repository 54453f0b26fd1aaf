#pragma once
// The operating system's text for an error number, as every failure of a system
// call is reported: "No such file or directory (os error 2)".

#include <string>

namespace dv::os {

// The system's text for `errnum` followed by " (os error N)".
std::string error_text(int errnum);

}  // namespace dv::os
