#include "main/one_copy.hpp"

#include <chrono>
#include <utility>

namespace dv {
namespace {

// How long a later start waits for the running copy's answer, its socket included
// (it may be starting): a start ends within 5 s.
constexpr std::chrono::milliseconds copy_answer_wait{3000};

using os::FolderGuard;
using Kind = FolderGuard::Call::Kind;

// What holds the folder, as "le processus 1234 (« flock », compte « paul »)".
std::string holder_text(const os::LockHolder& h) {
    if (h.command.empty() && h.account.empty())
        return "un autre processus (celui qui l’a pris, " + std::to_string(h.pid) +
               ", s’est terminé)";
    return "le processus " + std::to_string(h.pid) + " (« " + h.command + " », compte « " +
           h.account + " »)";
}

void holding(CopyStart& start, FolderGuard guard, const std::string& folder) {
    // A copy that cannot be called still runs; a later start then says it got no answer.
    if (guard.listener() < 0)
        start.lines.push_back(
            "Donnevale ne pourra pas être rappelé par un autre lancement sur ce dossier de "
            "données (" +
            folder + ") : " + guard.reason());
    if (!guard.hint_left().empty())
        start.lines.push_back("Donnevale laisse de côté " + guard.hint_path() + " (" +
                              guard.hint_left() +
                              ") : le dossier de données reste gardé par son verrou.");
    start.guard = std::make_shared<FolderGuard>(std::move(guard));
}

}  // namespace

CopyStart start_on_data_folder(const std::string& folder) {
    CopyStart start;
    auto guard = FolderGuard::claim(folder);
    if (guard.state() == FolderGuard::State::none) {
        start.lines.push_back(
            "Ce dossier de données (" + folder +
            ") n’est pas gardé contre un second lancement de Donnevale : " + guard.reason());
        return start;
    }
    if (guard.state() == FolderGuard::State::holder) {
        holding(start, std::move(guard), folder);
        return start;
    }
    const auto call = guard.call_holder(os::bring_forward_request, copy_answer_wait);
    const std::string open_here = "Donnevale est déjà ouvert sur ce dossier de données (" + folder;
    const std::string ends = " : ce lancement s’arrête.";
    start.exit_code = 0;
    switch (call.kind) {
        case Kind::freed:  // it ended meanwhile: this one goes on
            start.exit_code.reset();
            holding(start, std::move(guard), folder);
            break;
        case Kind::answered:
            start.lines.push_back(os::is_shown_answer(call.line)
                                      ? open_here +
                                            ") : sa fenêtre passe au premier plan, ce "
                                            "lancement s’arrête."
                                      : open_here + "), sans fenêtre à montrer" + ends);
            break;
        case Kind::elsewhere:
            // Two copies writing one database over a network folder is how such files are lost.
            start.lines.push_back(open_here + ") sur la machine « " + call.line + " »" + ends);
            start.exit_code = 101;
            break;
        case Kind::unreachable:
            if (call.holder && call.holder->same_program) {
                start.lines.push_back(open_here + "), mais ne répond pas (" + call.line + ")" +
                                      ends);
            } else {
                start.lines.push_back(
                    "Le dossier de données (" + folder + ") est verrouillé par " +
                    (call.holder ? holder_text(*call.holder)
                                 : "un processus que cette machine ne nomme pas, qui ne répond "
                                   "pas (" +
                                       call.line + ")") +
                    ends);
                start.exit_code = 101;
            }
            break;
    }
    return start;
}

}  // namespace dv
