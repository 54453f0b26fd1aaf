/*
 * Installs SIG_IGN as the SIGXFSZ action, with an empty mask and no flags.
 */
#include "main/file_size_limit.hpp"

#include <csignal>

namespace dv {

void let_file_size_limit_fail_writes() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGXFSZ, &ignore, nullptr);
}

}  // namespace dv
