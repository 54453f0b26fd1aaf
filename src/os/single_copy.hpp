#pragma once
// One running copy of the program per data folder, and a way for a later start
// to reach it. Plain POSIX as Linux offers it (flock, Unix sockets in the file
// system, SO_PEERCRED); no window, no bus, no network.
//
// What it guarantees:
// - The first start on a folder holds an exclusive flock on the folder itself,
//   on a descriptor kept open (and not inherited by children) for the
//   process's whole life. The lock follows the data, not a name: removing,
//   replacing or renaming a file in the folder changes nothing, and moving the
//   folder moves its lock. The kernel lets it go with the process, however it
//   ends (kill -9, a crash, a power cut). A flock on a folder holds on the
//   local file systems (ext4, tmpfs, btrfs, xfs; the tests run on ext4); a file
//   system that takes no lock on a folder is not guarded, as one that takes no
//   lock at all.
// - The holder answers on a Unix socket file in a folder that only its user
//   can enter: the user's runtime folder (XDG_RUNTIME_DIR) when it is a folder
//   of that user with no access for anyone else, else a folder of ours in the
//   data folder, made with mode 0700; owner and mode are checked before use,
//   by the holder and by the caller. The system then refuses every other user
//   the connection and the name (no bind, no file made there), so no one else
//   can make the holder do any work, or take the name first. The runtime
//   folder comes first: it is local to the machine even when the data folder
//   is on a network share, and a file system that holds no socket (a USB stick
//   in FAT) does not matter there. The socket is named after the data folder's
//   device and inode, so that every path to the folder (a link, "..", a bind
//   mount) finds it; a folder path too long for a socket address is reached
//   through the descriptor of the folder (/proc/self/fd/N/name).
// - The holder's pid and host name are written in a file of the folder
//   (copy_lock_file_name), for a caller on another machine only: a caller
//   tries the socket first, and believes the host name only when no holder
//   can answer on this machine (nothing listens): then a different host name
//   means a holder on another machine sharing the folder (a network share
//   whose locks reach across machines), out of the socket's reach; the caller
//   is told, and starts as it would without this. What this does not hold: a
//   shared folder whose locks do not reach across machines, where a copy on
//   each machine runs unaware of the other.
// - Where the folder allows no lock (missing, read-only, a file system without
//   locks), nothing is guarded: the caller is told, and starts as it would
//   without this.

#include "os/fd.hpp"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace dv::os {

// The file in the data folder that names the holder's pid and host.
inline constexpr std::string_view copy_lock_file_name = ".donnevale-copy.lock";
// The folder of ours in the data folder for the socket, where no runtime folder serves.
inline constexpr std::string_view copy_socket_folder_name = ".donnevale-copy";

// The words of a later start and of the holder, one line each way.
inline constexpr std::string_view bring_forward_request = "bring-forward";
inline constexpr std::string_view none_shown_answer = "none shown";
// "shown <label>": the window of that label came to the front.
std::string shown_answer(std::string_view label);
bool is_shown_answer(std::string_view answer);

class FolderGuard {
  public:
    enum class State {
        holder,  // this process holds the folder
        held,    // another process holds it
        none,    // the folder allows no lock: nothing is guarded
    };

    // Takes the folder's lock, or finds it held. The folder must exist. The
    // socket's folder is chosen from XDG_RUNTIME_DIR as the process has it.
    static FolderGuard claim(const std::string& folder);

    State state() const { return state_; }
    // holder: the listening socket (non-blocking), or -1 when it could not be set up.
    int listener() const { return listener_.get(); }
    // none: why ("<step>: <system text>"); holder without a listener: why not.
    const std::string& reason() const { return reason_; }

    struct Call {
        enum class Kind {
            answered,     // the holder answered: line, without its line end
            unreachable,  // no answer from the holder in time: line says why
            freed,        // the holder went meanwhile: this process holds the folder now
            elsewhere,    // the holder runs on another machine: line is its host name
        } kind;
        std::string line;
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
    // The socket's folder opened and its address; false (reason in `why`) when
    // no private folder serves.
    bool find_way_in(bool make, std::string& why);

    State state_ = State::none;
    std::string folder_;
    UniqueFd folder_fd_;  // the lock is on it
    UniqueFd info_;       // copy_lock_file_name
    std::string socket_name_;
    UniqueFd way_in_folder_;
    std::string way_in_;  // the socket's address (a path)
    UniqueFd listener_;
    std::string reason_;
};

// One call received by the holder, read and answered without blocking.
class Caller {
  public:
    // The next waiting connection from a process of this user; connections of
    // other users are closed unheard. nullopt: none is waiting.
    static std::optional<Caller> accept_from(int listener);

    int fd() const { return fd_.get(); }

    enum class Read {
        more,     // no whole line yet: read again once the descriptor is readable
        request,  // request() holds the line, without its line end
        closed,   // the caller went, or sent too much: drop it
    };
    // Reads what has come, a bounded amount, without waiting.
    Read read();
    const std::string& request() const { return request_; }

    // Sends one line (its line end is added); false when it could not all go.
    bool answer(std::string_view line);

    Caller(Caller&&) = default;
    Caller& operator=(Caller&&) = default;

  private:
    explicit Caller(UniqueFd fd) : fd_(std::move(fd)) {}
    UniqueFd fd_;
    std::string got_;
    std::string request_;
};

}  // namespace dv::os
