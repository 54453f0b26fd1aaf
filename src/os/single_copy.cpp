/*
 * Keeps one running copy per data folder and lets a later copy talk to it. FolderGuard::claim
 * takes an exclusive flock on the folder itself. The winner becomes holder: it opens a listening
 * Unix socket in a private folder, named from the data folder's device and inode, and writes a
 * hint file holding its pid and host name. A loser stays held and uses call_holder, which retries
 * the lock, connects to that socket, sends one request line and waits for one answer line until a
 * deadline; failing that, it reports who holds the lock from /proc/locks or the hint. Both ends
 * accept only peers of the same effective user, and the holder reads requests through Caller, one
 * line at a time.
 */
#include "os/single_copy.hpp"

#include "os/error_text.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <expected>
#include <thread>

namespace dv::os {
namespace {

using Clock = std::chrono::steady_clock;

// Longest line either side reads: the others are not ours.
constexpr std::size_t longest_line = 512;

// Formats a failed step as "<step>: <os text>", for example "open: Permission refusée (os error
// 13)".
std::string step_error(std::string_view step, int err) {
    return std::string(step) + ": " + error_text(err);
}

// A socket's address in the file system; empty when the path does not fit.
struct Address {
    sockaddr_un addr{};
    // Stays 0 when the path does not fit, which callers test to know the address is unusable.
    socklen_t length = 0;
};

Address path_address(const std::string& path) {
    Address a;
    a.addr.sun_family = AF_UNIX;
    // sun_path must also hold the terminating zero, hence >=; the zero-initialized addr supplies
    // that byte.
    if (path.empty() || path.size() >= sizeof a.addr.sun_path) return a;
    std::memcpy(a.addr.sun_path, path.data(), path.size());
    // The length counts the family field, the path and its terminating zero.
    a.length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + 1);
    return a;
}

// The socket `name` in the folder open as `folder_fd` at `folder_path`; a path
// too long for an address goes through the descriptor.
Address socket_address(int folder_fd, const std::string& folder_path, const std::string& name) {
    // When folder path plus name overflow sun_path, the socket is reached as /proc/self/fd/N/name
    // through the descriptor already opened and checked.
    if (Address a = path_address(folder_path + "/" + name); a.length != 0) return a;
    return path_address("/proc/self/fd/" + std::to_string(folder_fd) + "/" + name);
}

using Place = FolderGuard::Place;

// The folder of `place` opened, when it is a folder of this user that nobody
// else may enter, not reached through a link; made first (0700) when `make`.
std::expected<UniqueFd, std::string> private_folder(const Place& place, bool make) {
    const std::string& path = place.path;
    // EEXIST is accepted because the folder may remain from an earlier run; whether it is usable
    // is checked on the opened descriptor below.
    if (make && ::mkdirat(place.base, place.name.c_str(), 0700) != 0 && errno != EEXIST)
        return std::unexpected(step_error("mkdir " + path, errno));
    // O_NOFOLLOW refuses a symbolic link in the folder's place, and the ownership checks run on
    // this descriptor, so they apply to exactly what was opened.
    UniqueFd fd(
        ::openat(place.base, place.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (fd.get() < 0) return std::unexpected(step_error("open " + path, errno));
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return std::unexpected(step_error("fstat " + path, errno));
    // Refused unless owned by the effective user with no group or other bits; mode 0750 fails
    // because 0750 & 077 is 050.
    if (st.st_uid != ::geteuid() || (st.st_mode & 077) != 0) {
        char why[96];
        std::snprintf(why, sizeof why, " is not private (owner %lu, mode %03o)",
                      static_cast<unsigned long>(st.st_uid),
                      static_cast<unsigned>(st.st_mode & 0777));
        return std::unexpected(path + why);
    }
    return fd;
}

// SO_PEERCRED gives the pid, uid and gid of the process at the other end of a connected Unix
// socket; nullopt when the call fails.
std::optional<ucred> peer_of(int fd) {
    ucred c{};
    socklen_t len = sizeof c;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &c, &len) != 0) return std::nullopt;
    return c;
}

// The host name in a lock file's text ("<pid>\n<host name>\n"); empty until
// the whole line is there.
std::string host_in_text(std::string_view text) {
    // For "1234\nhost\n" this returns "host"; for "1234\nhost", with no final newline, it returns
    // empty text.
    const auto pid_end = text.find('\n');
    if (pid_end == std::string_view::npos) return {};
    const auto rest = text.substr(pid_end + 1);
    const auto host_end = rest.find('\n');
    return host_end == std::string_view::npos ? std::string()
                                              : std::string(rest.substr(0, host_end));
}

// A small file of /proc, whole, without its line end; empty when it cannot be read.
std::string proc_text(const std::string& path) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) return {};
    char buf[4096];
    // A single read is taken for these small files; a failed or empty read gives empty text.
    const ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n <= 0) return {};
    std::string text(buf, static_cast<std::size_t>(n));
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

// The effective user id in a /proc/PID/status text.
std::optional<uid_t> effective_uid(std::string_view status) {
    // The match needs the newline before "Uid:", so the first line of status never matches; that
    // line lists the real id first, then the effective id, which is the one kept.
    const auto at = status.find("\nUid:");
    if (at == std::string_view::npos) return std::nullopt;
    unsigned long real = 0, effective = 0;
    // substr clamps at the end of the text, so a short tail after "Uid:" is still parsed.
    const std::string line(status.substr(at + 5, 64));
    if (std::sscanf(line.c_str(), "%lu %lu", &real, &effective) != 2) return std::nullopt;
    return static_cast<uid_t>(effective);
}

std::string account_name(uid_t uid) {
    passwd pw{};
    passwd* found = nullptr;
    char buf[1024];
    // Falls back to the numeric uid when the account is unknown or its entry does not fit the
    // buffer.
    if (::getpwuid_r(uid, &pw, buf, sizeof buf, &found) == 0 && found) return found->pw_name;
    return std::to_string(uid);
}

// Gathers what /proc tells about pid; when its status cannot be read, account and both flags keep
// their LockHolder defaults.
LockHolder describe(pid_t pid) {
    LockHolder h;
    h.pid = pid;
    const std::string proc = "/proc/" + std::to_string(pid);
    h.command = proc_text(proc + "/comm");
    if (const auto uid = effective_uid(proc_text(proc + "/status"))) {
        h.account = account_name(*uid);
        h.this_user = *uid == ::geteuid();
        // same_program compares only the short process names from comm with this process's own.
        h.same_program =
            h.this_user && !h.command.empty() && h.command == proc_text("/proc/self/comm");
    }
    return h;
}

std::string this_host() {
    // One byte is held back and the array zeroed, so the name stays terminated even when
    // gethostname truncates it.
    char name[HOST_NAME_MAX + 1] = {};
    if (::gethostname(name, sizeof name - 1) != 0) return {};
    return name;
}

int ms_left(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // Clamped to 0 so poll returns at once once the deadline has passed; a negative timeout would
    // make it wait without end.
    return left <= 0 ? 0 : static_cast<int>(left);
}

// Between two tries while the holder sets up or goes.
void pause_before_retry(Clock::time_point deadline) {
    // Sleeps 20 ms, or less when the deadline is nearer; a deadline already past gives a negative
    // duration, for which sleep_for does not wait.
    std::this_thread::sleep_for(
        std::min<Clock::duration>(std::chrono::milliseconds(20), deadline - Clock::now()));
}

bool wait_for(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        pollfd p{fd, events, 0};
        // A result of 0 is a timeout; on EINTR the loop polls again with the remaining time
        // recomputed.
        const int rc = ::poll(&p, 1, ms_left(deadline));
        if (rc > 0) return true;
        if (rc == 0) return false;
        if (errno != EINTR) return false;
    }
}

bool send_line(int fd, const std::string& line, Clock::time_point deadline) {
    std::size_t sent = 0;
    while (sent < line.size()) {
        // MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE, so the failure comes back as a
        // return value.
        const ssize_t n = ::send(fd, line.data() + sent, line.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && errno == EAGAIN) {
            // On this non-blocking socket a full buffer gives EAGAIN: it waits until writable or
            // the deadline, whichever comes first.
            if (!wait_for(fd, POLLOUT, deadline)) return false;
        } else {
            // A return of 0 or any other error ends the send as a failure.
            return false;
        }
    }
    return true;
}

// line: a whole line arrived; more: nothing further for now; closed: peer gone, an error, or a
// line too long; late: the deadline passed.
enum class LineEnd { line, more, closed, late };

// Reads what has come on a non-blocking socket into `got`, up to a whole line
// (into `line`, without its end): more when nothing more is there yet.
LineEnd receive_line(int fd, std::string& got, std::string& line) {
    char buf[256];
    for (;;) {
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n > 0) {
            got.append(buf, static_cast<std::size_t>(n));
            // Bytes after the first newline stay in got and are not part of the returned line.
            if (auto end = got.find('\n'); end != std::string::npos) {
                line = got.substr(0, end);
                return LineEnd::line;
            }
            // More than longest_line bytes with no line end is treated as closed, which bounds
            // what the buffer can grow to.
            if (got.size() > longest_line) return LineEnd::closed;
        } else if (n == 0) {
            return LineEnd::closed;
        } else if (errno != EINTR) {
            // EAGAIN only means the socket is empty for now; any other error counts as closed.
            return errno == EAGAIN ? LineEnd::more : LineEnd::closed;
        }
    }
}

LineEnd read_line(int fd, std::string& line, Clock::time_point deadline) {
    // got lives across the waits of this call only, so the pieces of one line add up here and are
    // dropped afterwards.
    std::string got;
    for (;;) {
        const LineEnd end = receive_line(fd, got, line);
        if (end != LineEnd::more) return end;
        if (!wait_for(fd, POLLIN, deadline)) return LineEnd::late;
    }
}

}  // namespace

std::string shown_answer(std::string_view label) {
    return "shown " + std::string(label);
}

bool is_shown_answer(std::string_view answer) {
    // At least one character must follow the prefix, so "shown " alone is not such an answer.
    return answer.starts_with("shown ") && answer.size() > 6;
}

FolderGuard FolderGuard::claim(const std::string& folder) {
    FolderGuard g;
    g.folder_ = folder;
    // folder_ is made to end in '/' so file names can be appended to it; the open below still uses
    // the path as given.
    if (!g.folder_.empty() && g.folder_.back() != '/') g.folder_ += '/';
    g.folder_fd_ = UniqueFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat st {};
    if (g.folder_fd_.get() < 0 || ::fstat(g.folder_fd_.get(), &st) != 0) {
        g.reason_ = step_error("open", errno);
        g.folder_fd_ = UniqueFd();
        return g;
    }
    char name[64];
    // The name comes from the folder's device and inode, so two paths that reach the same folder
    // meet at the same socket.
    std::snprintf(name, sizeof name, "donnevale-%llx-%llx.sock",
                  static_cast<unsigned long long>(st.st_dev),
                  static_cast<unsigned long long>(st.st_ino));
    g.socket_name_ = name;
    for (;;) {
        // The lock belongs to folder_fd_'s open file and lasts as long as that descriptor stays
        // open.
        if (::flock(g.folder_fd_.get(), LOCK_EX | LOCK_NB) == 0) {
            g.become_holder();
            return g;
        }
        if (errno == EINTR) continue;
        // Another open file holds the lock: this copy stays held and keeps the descriptor so it
        // can retry later.
        if (errno == EWOULDBLOCK) {
            g.state_ = State::held;
            return g;
        }
        // No lock here (ENOLCK, EOPNOTSUPP...): no guard.
        g.reason_ = step_error("flock", errno);
        // Dropping the descriptor leaves a guard that holds no lock and carries the reason.
        g.folder_fd_ = UniqueFd();
        return g;
    }
}

std::string FolderGuard::hint_path() const {
    return folder_ + std::string(copy_lock_file_name);
}

bool FolderGuard::try_lock() {
    int rc;
    // Retries only on interruption; any other failure, including the lock being held, returns
    // false.
    do rc = ::flock(folder_fd_.get(), LOCK_EX | LOCK_NB);
    while (rc != 0 && errno == EINTR);
    return rc == 0;
}

std::vector<Place> FolderGuard::places() const {
    // The data folder's socket subfolder comes first, opened relative to the folder descriptor;
    // the runtime folder follows only when XDG_RUNTIME_DIR is an absolute path.
    std::vector<Place> out{{folder_fd_.get(), std::string(copy_socket_folder_name),
                            folder_ + std::string(copy_socket_folder_name)}};
    // The runtime folder only when it is private already: it is not ours to mend.
    if (const char* run = std::getenv("XDG_RUNTIME_DIR"); run && run[0] == '/')
        out.push_back({AT_FDCWD, run, run});
    return out;
}

std::expected<FolderGuard::WayIn, std::string> FolderGuard::open_way_in() const {
    std::string why;
    const auto note = [&why](const std::string& what) { why += (why.empty() ? "" : "; ") + what; };
    bool make = true;  // the data folder's own; the runtime folder is not ours to make
    for (const Place& place : places()) {
        auto folder = private_folder(place, make);
        // Only the first place may be created; later places must already exist and pass the
        // privacy check.
        make = false;
        if (!folder) {
            note(folder.error());
            continue;
        }
        const int dir = folder->get();
        const std::string path = place.path + "/" + socket_name_;
        struct stat st {};
        // What a holder left behind (it ended without a word) goes; anything else stays.
        if (::fstatat(dir, socket_name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            (!S_ISSOCK(st.st_mode) || ::unlinkat(dir, socket_name_.c_str(), 0) != 0)) {
            // Anything that is not a socket, or a socket that cannot be removed, blocks this
            // place, and the next one is tried.
            note(path + " is in the way");
            continue;
        }
        UniqueFd sock(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
        // The address is built from the checked folder, so when the path is too long, bind goes
        // through that same descriptor.
        const Address a = socket_address(dir, place.path, socket_name_);
        if (sock.get() < 0) {
            note(step_error("socket", errno));
        } else if (::bind(sock.get(), reinterpret_cast<const sockaddr*>(&a.addr), a.length) != 0) {
            note(step_error("bind " + path, errno));
        } else if (::listen(sock.get(), 64) != 0 ||
                   ::fstatat(dir, socket_name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            // The socket is stat'ed after listen to record its identity; if listen or that stat
            // fails, the bound name is removed again.
            note(step_error("listen", errno));
            ::unlinkat(dir, socket_name_.c_str(), 0);
        } else {
            // The listener, its folder descriptor and the socket's device and inode travel
            // together, so later checks and leave look at this exact file.
            return WayIn{std::move(sock), std::move(*folder), {place, st.st_dev, st.st_ino}};
        }
    }
    // why joins each place's failure with "; ", in the order the places were tried.
    return std::unexpected(why);
}

void FolderGuard::write_hint() {
    // The folder may be one that other accounts write in: no link followed, no
    // wait on what is not a file, and only a plain file of ours, with no other
    // name, is written.
    UniqueFd fd(::openat(folder_fd_.get(), std::string(copy_lock_file_name).c_str(),
                         O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0600));
    struct stat st {};
    if (fd.get() < 0) {
        // With O_NOFOLLOW, ELOOP means the name is a symbolic link.
        hint_left_ = errno == ELOOP ? "c’est un lien symbolique" : step_error("open", errno);
    } else if (::fstat(fd.get(), &st) != 0) {
        hint_left_ = step_error("fstat", errno);
    } else if (!S_ISREG(st.st_mode)) {
        hint_left_ = "ce n’est pas un fichier ordinaire";
    } else if (st.st_uid != ::geteuid()) {
        hint_left_ = "il appartient au compte " + account_name(st.st_uid);
    } else if (st.st_nlink != 1) {
        // A second hard link would let the write change a file reachable under another name, so
        // the hint is not written.
        hint_left_ = "il porte d’autres noms (liens physiques)";
    } else {
        // The text is "<pid>\n<host>\n", the shape that host_in_text reads back.
        const std::string text = std::to_string(::getpid()) + "\n" + this_host() + "\n";
        if (::ftruncate(fd.get(), 0) != 0 ||
            ::pwrite(fd.get(), text.data(), text.size(), 0) != static_cast<ssize_t>(text.size()))
            hint_left_ = step_error("write", errno);
        // The descriptor is kept even when the write fails, so leave can still empty the file.
        hint_ = std::move(fd);
    }
}

void FolderGuard::become_holder() {
    // The state is set first, so a failure to open the socket or write the hint still leaves this
    // copy the holder, with reason_ or hint_left_ saying why.
    state_ = State::holder;
    take_way_in(open_way_in());
    write_hint();
}

FolderGuard::WayInMark FolderGuard::way_in_mark() const {
    // With no listener the mark is default, which look_for_way_in takes as nothing to verify.
    return way_in_.listener.get() < 0 ? WayInMark{} : way_in_.mark;
}

std::optional<std::expected<FolderGuard::WayIn, std::string>> FolderGuard::look_for_way_in(
    const WayInMark& made) const {
    // Only the holder serves a socket; for any other state there is nothing to look for.
    if (state_ != State::holder) return std::nullopt;
    if (made.dev != 0 || made.ino != 0) {
        // Looked up again from the top: a folder renamed away takes the socket with it.
        auto folder = private_folder(made.place, false);
        struct stat st {};
        if (folder &&
            ::fstatat(folder->get(), socket_name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            st.st_dev == made.dev && st.st_ino == made.ino)
            return std::nullopt;
    }
    // With no mark, or with the socket removed or replaced, a new one is opened; the caller hands
    // the result to take_way_in.
    return open_way_in();
}

bool FolderGuard::take_way_in(std::expected<WayIn, std::string> way_in) {
    if (!way_in) {
        // On failure the current way in is kept and only reason_ changes.
        reason_ = std::move(way_in.error());
        return false;
    }
    reason_.clear();
    way_in_ = std::move(*way_in);
    return true;
}

void FolderGuard::leave() {
    if (state_ != State::holder) return;
    struct stat st {};
    // The name is removed only while it is still the socket this copy bound, so a socket made by
    // another copy stays.
    if (way_in_.listener.get() >= 0 &&
        ::fstatat(way_in_.folder.get(), socket_name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        st.st_dev == way_in_.mark.dev && st.st_ino == way_in_.mark.ino)
        ::unlinkat(way_in_.folder.get(), socket_name_.c_str(), 0);
    way_in_.listener = UniqueFd();
    // The hint is emptied, not removed; its descriptor is dropped only when the truncate
    // succeeded.
    if (hint_.get() >= 0 && ::ftruncate(hint_.get(), 0) == 0) hint_ = UniqueFd();
}

std::optional<LockHolder> FolderGuard::lock_holder(bool& known) const {
    known = false;
    struct stat st {};
    // The folder's device and inode pick out its line in /proc/locks.
    if (::fstat(folder_fd_.get(), &st) != 0) return std::nullopt;
    std::FILE* locks = std::fopen("/proc/locks", "re");
    if (!locks) return std::nullopt;
    // known means /proc/locks could be read, so an empty result then means no process on this
    // machine holds the folder.
    known = true;
    std::optional<LockHolder> found;
    // "1: FLOCK  ADVISORY  WRITE 14820 fe:00:1100039 0 EOF"; a waiter's line reads "1: -> FLOCK …".
    char line[256];
    while (!found && std::fgets(line, sizeof line, locks)) {
        char type[16] = {};
        long pid = 0;
        unsigned maj = 0, min = 0;
        unsigned long long ino = 0;
        // Reads type, pid and major:minor:inode (major and minor in hex). A waiter's line has "->"
        // where the type is, so it fails the FLOCK test.
        if (std::sscanf(line, "%*d: %15s %*s %*s %ld %x:%x:%llu", type, &pid, &maj, &min, &ino) ==
                5 &&
            std::string_view(type) == "FLOCK" && ino == st.st_ino && maj == major(st.st_dev) &&
            min == minor(st.st_dev) && pid > 0)
            found = describe(static_cast<pid_t>(pid));
    }
    std::fclose(locks);
    return found;
}

std::string FolderGuard::host_in_hint() const {
    UniqueFd fd(::openat(folder_fd_.get(), std::string(copy_lock_file_name).c_str(),
                         O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    struct stat st {};
    // Believed only from a plain file of this user.
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
        st.st_uid != ::geteuid())
        return {};
    // Room for a pid line, a host name and both line ends; a longer file is read only in part, and
    // host_in_text then finds no host.
    char buf[32 + HOST_NAME_MAX + 2];
    const ssize_t n = ::pread(fd.get(), buf, sizeof buf, 0);
    return n > 0 ? host_in_text(std::string_view(buf, static_cast<std::size_t>(n))) : std::string();
}

FolderGuard::Call FolderGuard::call_holder(std::string_view request,
                                           std::chrono::milliseconds within) {
    const auto deadline = Clock::now() + within;
    std::string why = "no answer";
    bool known = false;
    std::optional<LockHolder> holder;
    // No process of this machine holds the folder, and the file names another host.
    const auto elsewhere = [&]() -> std::optional<Call> {
        std::string host = host_in_hint();
        if (host.empty() || host == this_host()) return std::nullopt;
        return Call{Call::Kind::elsewhere, std::move(host), std::nullopt};
    };
    // Each pass tries the lock, looks up the holder, then tries each place's socket in turn;
    // passes repeat until an answer, a decision, or the deadline.
    while (state_ == State::held) {
        if (try_lock()) {
            // The holder has gone: this copy takes over, and the caller learns that the folder was
            // freed.
            become_holder();
            return {Call::Kind::freed, "", std::nullopt};
        }
        holder = lock_holder(known);
        // A process of another account (or gone) is never this user's copy: nothing to wait for.
        if (holder && !holder->this_user)
            return {Call::Kind::unreachable, "held by another account", holder};
        for (const Place& place : places()) {
            auto folder = private_folder(place, false);
            if (!folder) {
                why = folder.error();
                continue;
            }
            const Address a = socket_address(folder->get(), place.path, socket_name_);
            // Non-blocking: a full backlog (a holder that does not answer) must not hold us.
            UniqueFd s(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
            if (s.get() < 0) {
                why = step_error("socket", errno);
                continue;
            }
            // A failed connect, including a full backlog on this non-blocking socket, moves on to
            // the next place.
            if (::connect(s.get(), reinterpret_cast<const sockaddr*>(&a.addr), a.length) != 0) {
                why = step_error("connect", errno);
                continue;
            }
            const auto peer = peer_of(s.get());
            // The peer's uid is checked so that a socket planted by another account is never sent
            // the request.
            if (!peer || peer->uid != ::geteuid()) {
                why = "the socket belongs to another user";
                continue;
            }
            std::string line(request);
            line += '\n';
            std::string answer;
            if (!send_line(s.get(), line, deadline)) {
                why = "the request could not be sent";
                // A failed send ends this pass; the lock is tried again after the pause.
                break;
            }
            const LineEnd end = read_line(s.get(), answer, deadline);
            if (end == LineEnd::line)
                return {Call::Kind::answered, std::move(answer), std::nullopt};
            if (end != LineEnd::closed) {
                why = "no answer in time";
                // A holder that accepted the connection but did not answer before the deadline
                // ends the call, and the lock holder is looked up again for the report.
                return {Call::Kind::unreachable, std::move(why), lock_holder(known)};
            }
            // The holder may be ending: the lock is tried again.
            why = "the connection was closed without an answer";
            break;
        }
        // Only when /proc/locks was read and shows no holder here is the hint's host name believed
        // before the deadline.
        if (!holder && known)
            if (auto call = elsewhere()) return std::move(*call);
        if (Clock::now() >= deadline) break;
        pause_before_retry(deadline);
    }
    // Reached without any pass when this guard was not waiting on a holder at the start.
    if (state_ != State::held) return {Call::Kind::unreachable, std::move(why), std::nullopt};
    holder = lock_holder(known);
    // Where this machine cannot say who holds the folder, the file is believed at the end.
    if (!holder && !known)
        if (auto call = elsewhere()) return std::move(*call);
    return {Call::Kind::unreachable, std::move(why), holder};
}

std::optional<Caller> Caller::accept_from(int listener) {
    for (;;) {
        // The accepted socket is non-blocking, so Caller::read can return more instead of waiting.
        const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            // ECONNABORTED is a caller that left before being accepted, so the next pending
            // connection is taken.
            if (errno == EINTR || errno == ECONNABORTED) continue;
            return std::nullopt;
        }
        UniqueFd conn(fd);
        const auto peer = peer_of(fd);
        // A connection from another user is closed at once and returned as a Caller without a
        // descriptor, whose read reports closed.
        if (!peer || peer->uid != ::geteuid()) return Caller(UniqueFd());  // closed unheard
        return Caller(std::move(conn));
    }
}

Caller::Read Caller::read() {
    if (fd_.get() < 0) return Read::closed;
    // got_ and request_ belong to the Caller, so a line arriving in pieces over several calls is
    // put together.
    switch (receive_line(fd_.get(), got_, request_)) {
        case LineEnd::line:
            return Read::request;
        case LineEnd::more:
            return Read::more;
        default:
            return Read::closed;
    }
}

bool Caller::answer(std::string_view line) {
    std::string out(line);
    out += '\n';
    // MSG_DONTWAIT sends the answer once without waiting; a partial send counts as a failure.
    const ssize_t n = ::send(fd_.get(), out.data(), out.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    return n == static_cast<ssize_t>(out.size());
}

}  // namespace dv::os
