// The end-to-end tests' stand-in for native dialogs: under --automation, the
// file named by DV_DIALOG_ANSWERS holds queued answers, one a line: a path,
// or "cancel". Each dialog takes the first line and the file keeps the rest.
#pragma once

#include <optional>
#include <string>

namespace dv::desktop {

inline constexpr const char* dialog_answers_variable = "DV_DIALOG_ANSWERS";

struct QueuedAnswer {
    bool cancel = false;
    std::string text;  // the path (or "ok")
};

// nullopt: no queue file, or it is empty (the real dialog is shown).
std::optional<QueuedAnswer> take_queued_answer(const std::string& file);

}  // namespace dv::desktop
