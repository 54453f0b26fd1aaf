#pragma once

// For a check of permissions, which root passes whatever they say: in a child process,
// root becomes the unprivileged "nobody" (groups and ids alike); the child exits 3 when it
// cannot. Anyone else stays as they are.

#include <grp.h>
#include <unistd.h>

#include <cstdlib>

namespace dv::test {

inline void become_nobody_if_root() {
    if (::geteuid() == 0 &&
        (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0 ||
         ::setresuid(65534, 65534, 65534) != 0))
        std::_Exit(3);
}

}  // namespace dv::test
