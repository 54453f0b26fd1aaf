#pragma once
// The end of a command call: the host hands one to the router, which gives it the
// command's answer, so both name the one type.

#include <functional>
#include <string>

namespace dv {

// Given once, from any thread: ok, answer_json is the result (compact JSON); not ok,
// the JSON value the page's promise is rejected with (a JSON string from a command).
using Completion = std::function<void(bool ok, std::string answer_json)>;

}  // namespace dv
