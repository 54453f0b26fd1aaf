#pragma once
// One running copy of the program per data folder, and a way for a later start
// to reach it. Plain POSIX as Linux offers it (flock, Unix sockets in the file
// system, SO_PEERCRED, /proc/locks); no window, no bus, no network.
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
//   lock at all, and the caller is told why.
// - Only an account that may open the folder can take its lock: the program
//   makes its folders for their owner alone (main/setup_database.hpp). A folder
//   shared on purpose stays shared, and whoever of its accounts starts first
//   holds it.
// - A held lock is never run beside. A later start asks the holder, waiting a
//   bounded time for its socket (it may be starting); when nothing answers it
//   is told what holds the folder where this machine knows it (/proc/locks:
//   the pid, whose account and command can be read), or the host that the
//   holder's file names when no process here holds it (a network share whose
//   locks reach across machines).
// - The holder answers on a Unix socket file in a folder only its user can
//   enter: a folder of ours in the data folder (copy_socket_folder_name, made
//   0700), so that a start from any session finds it whatever its own
//   environment; where the data folder cannot hold it (read-only, or a file
//   system without sockets), the user's runtime folder (XDG_RUNTIME_DIR) when
//   it is private to that user. Owner and mode are checked before use, by the
//   holder and by the caller, and each folder is opened without following a
//   link. The system then refuses every other user the connection and the name
//   (no bind, no file made there), so no one else can make the holder do any
//   work, or take the name first. The socket is named after the data folder's
//   device and inode; a folder path too long for a socket address is reached
//   through the descriptor of the folder (/proc/self/fd/N/name). A holder
//   whose socket has gone (its folder removed) makes it again (look_for_way_in).
// - The holder's pid and host name are written in a file of the folder
//   (copy_lock_file_name): a hint for a caller on another machine, never the
//   guard. It is opened without following a link or waiting, and written only
//   when it is a plain file of this user with no other name; otherwise it is
//   left alone and the guard holds all the same. A normal end empties it and
//   removes the socket (leave).

#include "os/fd.hpp"

#include <chrono>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

namespace dv::os {

// The file in the data folder that names the holder's pid and host.
inline constexpr std::string_view copy_lock_file_name = ".donnevale-copy.lock";
// The folder of ours in the data folder for the socket.
inline constexpr std::string_view copy_socket_folder_name = ".donnevale-copy";

// The words of a later start and of the holder, one line each way.
inline constexpr std::string_view bring_forward_request = "bring-forward";
inline constexpr std::string_view none_shown_answer = "none shown";
// "shown <label>": the window of that label came to the front.
std::string shown_answer(std::string_view label);
bool is_shown_answer(std::string_view answer);

// The process that holds a folder's lock, as this machine knows it.
struct LockHolder {
    pid_t pid = 0;
    // Empty where the process is gone (it handed its descriptor on) or hidden.
    std::string account;        // its account's name, else its number
    std::string command;        // its command's name
    bool this_user = false;     // a process of this user
    bool same_program = false;  // of this user, running a program of this one's name
};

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
    int listener() const { return way_in_.listener.get(); }
    // none: why ("<step>: <system text>"); holder without a listener: why not.
    const std::string& reason() const { return reason_; }
    // holder: why the lock file was left alone; empty when it names this process.
    const std::string& hint_left() const { return hint_left_; }
    // The lock file's path.
    std::string hint_path() const;

    struct Call {
        enum class Kind {
            answered,     // the holder answered: line, without its line end
            unreachable,  // no answer from the holder: line says why; holder, where known
            freed,        // the holder went meanwhile: this process holds the folder now
            elsewhere,    // no process here holds it and its file names another host: line
        } kind;
        std::string line;
        std::optional<LockHolder> holder;
    };
    // held: connects to the holder, sends `request` as one line and waits for
    // one line back, all within `within`; at once unreachable when the holder is
    // a process of another user. The lock is tried again on the way, so that a
    // holder that ends meanwhile leaves the folder to this process.
    Call call_holder(std::string_view request, std::chrono::milliseconds within);

    // A folder that may hold the way in: `name` under the descriptor `base`
    // (AT_FDCWD for an absolute path), shown as `path`.
    struct Place {
        int base = -1;
        std::string name;
        std::string path;
    };
    // Where the socket was bound: its folder, and the file as it was made (no
    // file: none was made).
    struct WayInMark {
        Place place;
        dev_t dev = 0;
        ino_t ino = 0;
    };
    // The listening socket (non-blocking) in its folder.
    struct WayIn {
        UniqueFd listener;
        UniqueFd folder;
        WayInMark mark;
    };

    // The way in is mended in three steps, so that what touches the file system
    // runs away from the caller's loop: way_in_mark on the loop's thread, then
    // look_for_way_in on any thread (it reads only what the guard never
    // changes after it holds the folder), then take_way_in on the loop's thread.
    // holder: where its socket was made.
    WayInMark way_in_mark() const;
    // holder: nothing when the socket still stands where `made` says; else a new
    // way in, or why none could be set up.
    std::optional<std::expected<WayIn, std::string>> look_for_way_in(const WayInMark& made) const;
    // holder: listens on `way_in` from now on, the old listener closed; true when
    // listener() changed. Without one, the old is kept and reason() says why.
    bool take_way_in(std::expected<WayIn, std::string> way_in);
    // holder, at a normal end: removes the socket (when it is still ours) and
    // empties the lock file. The lock goes with the process.
    void leave();

    FolderGuard(FolderGuard&&) = default;
    FolderGuard& operator=(FolderGuard&&) = default;

  private:
    FolderGuard() = default;
    // The data folder's own folder, then the runtime folder where there is one.
    std::vector<Place> places() const;
    bool try_lock();  // false: still held by another
    void become_holder();
    void write_hint();
    std::expected<WayIn, std::string> open_way_in() const;
    // The process holding the lock, where this machine says; nullopt when none does.
    // `known` is false where the machine's table of locks cannot be read.
    std::optional<LockHolder> lock_holder(bool& known) const;
    std::string host_in_hint() const;

    State state_ = State::none;
    std::string folder_;  // ends in '/'
    UniqueFd folder_fd_;  // the lock is on it
    std::string socket_name_;
    WayIn way_in_;
    UniqueFd hint_;  // copy_lock_file_name, when it is ours to write
    std::string reason_;
    std::string hint_left_;
};

// One call received by the holder, read and answered without blocking.
class Caller {
  public:
    // The next waiting connection, one per call, whoever made it: nullopt when
    // none is waiting. One of another user is closed unheard and comes back
    // closed (read() gives closed), so that it counts like any other.
    static std::optional<Caller> accept_from(int listener);

    int fd() const { return fd_.get(); }

    enum class Read {
        more,     // no whole line yet: read again once the descriptor is readable
        request,  // request() holds the line, without its line end
        closed,   // the caller went, sent too much, or was not heard: drop it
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
    UniqueFd fd_;  // -1: another user's, closed unheard
    std::string got_;
    std::string request_;
};

}  // namespace dv::os
