#pragma once
// One running copy of the program per data folder, and a way for a later start
// to reach it. Plain POSIX as Linux offers it (flock, abstract Unix sockets,
// SO_PEERCRED); no window, no bus, no network.
//
// What it guarantees:
// - The first start on a folder holds an exclusive flock on a hidden file of
//   ours in it, on a descriptor kept open (and not inherited by children) for
//   the process's whole life. The kernel lets the lock go with the process,
//   however it ends (kill -9, a crash, a power cut): the file itself stays and
//   counts for nothing.
// - The holder listens on a Unix socket in the abstract namespace (no file
//   left behind), named after the lock file's device and inode and the user
//   id, set up right after the lock is taken: a caller's connection waits in
//   the backlog until the holder's loop answers it. The holder's pid and host
//   name are then written in the lock file.
// - A caller speaks only to the holder: the peer has its user id and the pid
//   written in the lock file. The holder hears only processes of its own user.
// - A holder on another machine (a folder shared over the network whose locks
//   reach across machines) is out of the socket's reach: the caller is told,
//   and starts as it would without this.
// - Where the folder allows no lock (missing, read-only, a file system without
//   locks), nothing is guarded: the caller is told, and starts as it would
//   without this.

#include "os/fd.hpp"

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace dv::os {

// The lock file's name in the data folder.
inline constexpr std::string_view copy_lock_file_name = ".donnevale-copy.lock";

class FolderGuard {
  public:
    enum class State {
        holder,  // this process holds the folder
        held,    // another process holds it
        none,    // the folder allows no lock: nothing is guarded
    };

    // Takes the folder's lock, or finds it held. The folder must exist.
    static FolderGuard claim(const std::string& folder);

    State state() const { return state_; }
    // holder: the listening socket (non-blocking), or -1 when it could not be set up.
    int listener() const { return listener_.get(); }
    // none: why ("<step>: <system text>"); holder without a listener: why not.
    const std::string& reason() const { return reason_; }
    // The socket's name in the abstract namespace (without its leading NUL);
    // empty when the lock file could not be opened.
    const std::string& address() const { return address_; }

    struct Call {
        enum class Kind {
            answered,     // the holder answered: line, without its line end
            unreachable,  // no answer from the holder in time: line says why
            freed,        // the holder went meanwhile: this process holds the folder now
            elsewhere,    // the holder runs on another machine: line is its host name
        } kind;
        std::string line;
        pid_t holder = 0;  // answered, elsewhere: its pid
    };
    // held: connects to the holder, sends `request` as one line and waits for
    // one line back, all within `within`. The lock is tried again on the way,
    // so that a holder that ends meanwhile leaves the folder to this process.
    Call call_holder(std::string_view request, std::chrono::milliseconds within);

    FolderGuard(FolderGuard&&) = default;
    FolderGuard& operator=(FolderGuard&&) = default;

  private:
    FolderGuard() = default;
    bool try_lock();  // false: still held by another
    void become_holder();

    State state_ = State::none;
    UniqueFd lock_;
    UniqueFd listener_;
    std::string reason_;
    std::string address_;
};

// One call received by the holder, read and answered without blocking.
class Caller {
  public:
    // The next waiting connection from a process of this user; connections of
    // other users are closed unheard. nullopt: none is waiting.
    static std::optional<Caller> accept_from(int listener);

    int fd() const { return fd_.get(); }
    pid_t pid() const { return pid_; }

    enum class Read {
        more,     // no whole line yet: read again once the descriptor is readable
        request,  // request() holds the line, without its line end
        closed,   // the caller went, or sent too much: drop it
    };
    Read read();
    const std::string& request() const { return request_; }

    // Sends one line (its line end is added); false when it could not all go.
    bool answer(std::string_view line);

    Caller(Caller&&) = default;
    Caller& operator=(Caller&&) = default;

  private:
    Caller(UniqueFd fd, pid_t pid) : fd_(std::move(fd)), pid_(pid) {}
    UniqueFd fd_;
    pid_t pid_ = 0;
    std::string got_;
    std::string request_;
};

}  // namespace dv::os
