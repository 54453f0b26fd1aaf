#pragma once

// For a check of permissions, which root passes whatever they say: in a child process,
// root becomes an unprivileged account (groups and ids alike); the child exits 3 when it
// cannot. Anyone else stays as they are.

#include <grp.h>
#include <unistd.h>

#include <cstdlib>

namespace dv::test {

// Two ordinary accounts, for the checks between accounts: the organiser (an id with
// no name) and another account of the machine ("nobody").
inline constexpr uid_t organiser_uid = 60145;
inline constexpr uid_t other_account_uid = 65534;

// Root becomes the account `uid` (its group of the same number), with no other group.
inline void become_if_root(uid_t uid) {
    if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setresgid(uid, uid, uid) != 0 ||
                             ::setresuid(uid, uid, uid) != 0))
        std::_Exit(3);
}

inline void become_nobody_if_root() {
    become_if_root(other_account_uid);
}

}  // namespace dv::test
