#include "os/single_copy.hpp"

#include "os/error_text.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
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

std::string step_error(std::string_view step, int err) {
    return std::string(step) + ": " + error_text(err);
}

// A socket's address in the file system; empty when the path does not fit.
struct Address {
    sockaddr_un addr{};
    socklen_t length = 0;
};

Address path_address(const std::string& path) {
    Address a;
    a.addr.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof a.addr.sun_path) return a;
    std::memcpy(a.addr.sun_path, path.data(), path.size());
    a.length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + 1);
    return a;
}

// The folder at `path` opened, when it is a folder of this user that nobody
// else may enter; made first (0700) when `make`.
std::expected<UniqueFd, std::string> private_folder(const std::string& path, bool make) {
    if (make && ::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return std::unexpected(step_error("mkdir " + path, errno));
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (fd.get() < 0) return std::unexpected(step_error("open " + path, errno));
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return std::unexpected(step_error("fstat " + path, errno));
    if (st.st_uid != ::geteuid() || (st.st_mode & 077) != 0) {
        char why[96];
        std::snprintf(why, sizeof why, " is not private (owner %lu, mode %03o)",
                      static_cast<unsigned long>(st.st_uid),
                      static_cast<unsigned>(st.st_mode & 0777));
        return std::unexpected(path + why);
    }
    return fd;
}

std::optional<ucred> peer_of(int fd) {
    ucred c{};
    socklen_t len = sizeof c;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &c, &len) != 0) return std::nullopt;
    return c;
}

// The host name the holder wrote in its file ("<pid>\n<host name>\n"); empty
// until the whole line is there.
std::string host_written_by_holder(int info_fd) {
    char buf[32 + HOST_NAME_MAX + 2];
    const ssize_t n = ::pread(info_fd, buf, sizeof buf, 0);
    if (n <= 0) return {};
    const std::string_view text(buf, static_cast<std::size_t>(n));
    const auto pid_end = text.find('\n');
    if (pid_end == std::string_view::npos) return {};
    const auto rest = text.substr(pid_end + 1);
    const auto host_end = rest.find('\n');
    return host_end == std::string_view::npos ? std::string()
                                              : std::string(rest.substr(0, host_end));
}

std::string this_host() {
    char name[HOST_NAME_MAX + 1] = {};
    if (::gethostname(name, sizeof name - 1) != 0) return {};
    return name;
}

int ms_left(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left <= 0 ? 0 : static_cast<int>(left);
}

// Between two tries while the holder sets up or goes.
void pause_before_retry(Clock::time_point deadline) {
    std::this_thread::sleep_for(
        std::min<Clock::duration>(std::chrono::milliseconds(20), deadline - Clock::now()));
}

bool wait_for(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        pollfd p{fd, events, 0};
        const int rc = ::poll(&p, 1, ms_left(deadline));
        if (rc > 0) return true;
        if (rc == 0) return false;
        if (errno != EINTR) return false;
    }
}

bool send_line(int fd, const std::string& line, Clock::time_point deadline) {
    std::size_t sent = 0;
    while (sent < line.size()) {
        const ssize_t n = ::send(fd, line.data() + sent, line.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && errno == EAGAIN) {
            if (!wait_for(fd, POLLOUT, deadline)) return false;
        } else {
            return false;
        }
    }
    return true;
}

enum class LineEnd { line, more, closed, late };

// Reads what has come on a non-blocking socket into `got`, up to a whole line
// (into `line`, without its end): more when nothing more is there yet.
LineEnd receive_line(int fd, std::string& got, std::string& line) {
    char buf[256];
    for (;;) {
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n > 0) {
            got.append(buf, static_cast<std::size_t>(n));
            if (auto end = got.find('\n'); end != std::string::npos) {
                line = got.substr(0, end);
                return LineEnd::line;
            }
            if (got.size() > longest_line) return LineEnd::closed;
        } else if (n == 0) {
            return LineEnd::closed;
        } else if (errno != EINTR) {
            return errno == EAGAIN ? LineEnd::more : LineEnd::closed;
        }
    }
}

LineEnd read_line(int fd, std::string& line, Clock::time_point deadline) {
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
    return answer.starts_with("shown ") && answer.size() > 6;
}

FolderGuard FolderGuard::claim(const std::string& folder) {
    FolderGuard g;
    g.folder_ = folder;
    if (!g.folder_.empty() && g.folder_.back() != '/') g.folder_ += '/';
    // The file comes first: a folder where it cannot be made (read-only) is left unguarded.
    const std::string info = g.folder_ + std::string(copy_lock_file_name);
    g.info_ = UniqueFd(::open(info.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY, 0600));
    if (g.info_.get() < 0) {
        g.reason_ = step_error("open", errno);
        return g;
    }
    g.folder_fd_ = UniqueFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat st {};
    if (g.folder_fd_.get() < 0 || ::fstat(g.folder_fd_.get(), &st) != 0) {
        g.reason_ = step_error("open", errno);
        g.info_ = UniqueFd();
        g.folder_fd_ = UniqueFd();
        return g;
    }
    char name[64];
    std::snprintf(name, sizeof name, "donnevale-%llx-%llx.sock",
                  static_cast<unsigned long long>(st.st_dev),
                  static_cast<unsigned long long>(st.st_ino));
    g.socket_name_ = name;
    for (;;) {
        if (::flock(g.folder_fd_.get(), LOCK_EX | LOCK_NB) == 0) {
            g.become_holder();
            return g;
        }
        if (errno == EINTR) continue;
        if (errno == EWOULDBLOCK) {
            g.state_ = State::held;
            return g;
        }
        // No lock here (ENOLCK, EOPNOTSUPP...): no guard.
        g.reason_ = step_error("flock", errno);
        g.info_ = UniqueFd();
        g.folder_fd_ = UniqueFd();
        return g;
    }
}

bool FolderGuard::try_lock() {
    int rc;
    do rc = ::flock(folder_fd_.get(), LOCK_EX | LOCK_NB);
    while (rc != 0 && errno == EINTR);
    return rc == 0;
}

bool FolderGuard::find_way_in(bool make, std::string& why) {
    if (!way_in_.empty()) return true;
    std::string dir;
    std::expected<UniqueFd, std::string> opened = std::unexpected(std::string());
    // The runtime folder only when it is private already: it is not ours to mend.
    if (const char* run = std::getenv("XDG_RUNTIME_DIR"); run && run[0] == '/') {
        dir = run;
        opened = private_folder(dir, false);
    }
    if (!opened) {
        dir = folder_ + std::string(copy_socket_folder_name);
        opened = private_folder(dir, make);
    }
    if (!opened) {
        why = opened.error();
        return false;
    }
    way_in_folder_ = std::move(*opened);
    way_in_ = dir + "/" + socket_name_;
    if (path_address(way_in_).length == 0)
        way_in_ = "/proc/self/fd/" + std::to_string(way_in_folder_.get()) + "/" + socket_name_;
    return true;
}

void FolderGuard::become_holder() {
    state_ = State::holder;
    std::string why;
    UniqueFd sock;
    if (find_way_in(true, why)) {
        sock = UniqueFd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
        const Address a = path_address(way_in_);
        struct stat st {};
        // What a holder left behind (it ended without a word) goes; anything else stays.
        if (::fstatat(way_in_folder_.get(), socket_name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            (!S_ISSOCK(st.st_mode) ||
             ::unlinkat(way_in_folder_.get(), socket_name_.c_str(), 0) != 0))
            why = way_in_ + " is in the way";
        else if (sock.get() < 0)
            why = step_error("socket", errno);
        else if (::bind(sock.get(), reinterpret_cast<const sockaddr*>(&a.addr), a.length) != 0)
            why = step_error("bind " + way_in_, errno);
        else if (::listen(sock.get(), 64) != 0)
            why = step_error("listen", errno);
        else
            listener_ = std::move(sock);
    }
    reason_ = why;
    // For a caller on another machine sharing the folder: this socket is out of its reach.
    const std::string text = std::to_string(::getpid()) + "\n" + this_host() + "\n";
    if (::ftruncate(info_.get(), 0) != 0 ||
        ::pwrite(info_.get(), text.data(), text.size(), 0) != static_cast<ssize_t>(text.size())) {
        if (reason_.empty()) reason_ = step_error("write", errno);
    }
}

FolderGuard::Call FolderGuard::call_holder(std::string_view request,
                                           std::chrono::milliseconds within) {
    const auto deadline = Clock::now() + within;
    std::string why = "no answer";
    for (;;) {
        if (state_ == State::held && try_lock()) {
            become_holder();
            return {Call::Kind::freed, ""};
        }
        if (state_ != State::held || Clock::now() >= deadline) break;
        // Nothing listens on this machine (no way in yet, or nothing bound to it): the
        // holder is setting up, ending, or on another machine, which only the file tells.
        const auto elsewhere = [&] {
            std::string host = host_written_by_holder(info_.get());
            return !host.empty() && host != this_host() ? host : std::string();
        };
        if (!find_way_in(false, why)) {
            if (auto host = elsewhere(); !host.empty()) return {Call::Kind::elsewhere, host};
            pause_before_retry(deadline);
            continue;
        }
        const Address a = path_address(way_in_);
        // Non-blocking: a full backlog (a holder that does not answer) must not hold us.
        UniqueFd s(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
        if (s.get() < 0) {
            why = step_error("socket", errno);
            pause_before_retry(deadline);
            continue;
        }
        if (::connect(s.get(), reinterpret_cast<const sockaddr*>(&a.addr), a.length) != 0) {
            why = step_error("connect", errno);
            if (errno == ENOENT || errno == ECONNREFUSED)
                if (auto host = elsewhere(); !host.empty()) return {Call::Kind::elsewhere, host};
            pause_before_retry(deadline);
            continue;
        }
        const auto peer = peer_of(s.get());
        if (!peer || peer->uid != ::geteuid()) {
            why = "the socket belongs to another user";
            pause_before_retry(deadline);
            continue;
        }
        std::string line(request);
        line += '\n';
        if (!send_line(s.get(), line, deadline)) {
            why = "the request could not be sent";
            continue;
        }
        std::string answer;
        switch (read_line(s.get(), answer, deadline)) {
            case LineEnd::line:
                return {Call::Kind::answered, std::move(answer)};
            case LineEnd::closed:
                // The holder may be ending: the lock is tried again.
                why = "the connection was closed without an answer";
                continue;
            case LineEnd::more:  // read_line waits for more itself
            case LineEnd::late:
                why = "no answer in time";
                break;
        }
        break;
    }
    return {Call::Kind::unreachable, std::move(why)};
}

std::optional<Caller> Caller::accept_from(int listener) {
    for (;;) {
        const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            return std::nullopt;
        }
        UniqueFd conn(fd);
        const auto peer = peer_of(fd);
        if (!peer || peer->uid != ::geteuid()) continue;  // closed unheard
        return Caller(std::move(conn));
    }
}

Caller::Read Caller::read() {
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
    const ssize_t n = ::send(fd_.get(), out.data(), out.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    return n == static_cast<ssize_t>(out.size());
}

}  // namespace dv::os
