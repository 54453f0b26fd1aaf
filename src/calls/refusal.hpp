#pragma once
// What the host and the commands say alike of a page's call whose name nobody
// answers: the program's pages and donnevale-invoke give the same text.

#include <string>
#include <string_view>

namespace dv {

// The refusal of a call whose name is neither a command nor a framework
// operation: it names the call.
std::string unknown_command_text(std::string_view name);

}  // namespace dv
