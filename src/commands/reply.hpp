#pragma once

// Turning a service outcome into a command's answer.

#include "commands/command.hpp"
#include "models/app_error.hpp"

namespace dv {

inline CommandReply reply_error(const AppError& e) {
    return reply_error(app_error_message(e));
}

// null on success, the error's display text otherwise.
inline CommandReply reply_done(const Result<void>& r) {
    if (!r) return reply_error(r.error());
    return reply_null();
}

// An integer, a boolean or a text on success, as the JSON writer writes it: the one
// way a command answers a plain value.
template <class T>
CommandReply reply_value(const Result<T>& r) {
    if (!r) return reply_error(r.error());
    return json::to_compact(json::Value(*r));
}

}  // namespace dv
