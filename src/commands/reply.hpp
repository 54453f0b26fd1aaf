#pragma once

// Turning a service outcome into a command's answer.

#include "commands/command.hpp"
#include "models/app_error.hpp"

#include <utility>

namespace dv {

inline CommandReply reply_error(const AppError& e) {
    return reply_error(app_error_message(e));
}

// null on success, the error's display text otherwise.
inline CommandReply reply_done(const Result<void>& r) {
    if (!r) return reply_error(r.error());
    return reply_null();
}

// The value written as JSON by `write` on success.
template <class T, class Write>
CommandReply reply_with(const Result<T>& r, Write&& write) {
    if (!r) return reply_error(r.error());
    return reply_json(std::forward<Write>(write)(*r));
}

}  // namespace dv
