// The guard of the C edges: a callback that C code calls (GTK, GLib, WebKit,
// or a stand-in platform's loop) runs its C++ through guarded, since an
// exception through C frames ends the program. What it catches is written on
// the error output, and the program carries on.
#pragma once

#include <exception>
#include <string_view>
#include <utility>

namespace dv::desktop {

// What the page's call gets when its handling failed so.
inline constexpr std::string_view internal_fault_text =
    "Erreur interne du programme : l’action n’a pas abouti";

// Writes "Erreur interne (<where>) : <what>" as one line on the error output.
void report_fault(std::string_view where, std::string_view what) noexcept;

// Runs f; whatever it throws is reported and goes no further. False when it threw.
template <class F>
bool guarded(std::string_view where, F&& f) noexcept {
    try {
        std::forward<F>(f)();
        return true;
    } catch (const std::exception& e) {
        report_fault(where, e.what());
    } catch (...) {
        report_fault(where, "exception inconnue");
    }
    return false;
}

}  // namespace dv::desktop
