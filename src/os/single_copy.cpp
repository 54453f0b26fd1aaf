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
#include <cstring>
#include <thread>

namespace dv::os {
namespace {

using Clock = std::chrono::steady_clock;

// Longest line either side reads: the others are not ours.
constexpr std::size_t longest_line = 512;

std::string step_error(std::string_view step, int err) {
    return std::string(step) + ": " + error_text(err);
}

struct Address {
    sockaddr_un addr{};
    socklen_t length = 0;
};

// The leading NUL puts the name in the abstract namespace: nothing in the file system.
Address abstract_address(const std::string& name) {
    Address a;
    a.addr.sun_family = AF_UNIX;
    const std::size_t n = std::min(name.size(), sizeof a.addr.sun_path - 1);
    std::memcpy(a.addr.sun_path + 1, name.data(), n);
    a.length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + n);
    return a;
}

std::optional<ucred> peer_of(int fd) {
    ucred c{};
    socklen_t len = sizeof c;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &c, &len) != 0) return std::nullopt;
    return c;
}

// What the holder wrote in the lock file: "<pid>\n<host name>\n".
struct Written {
    pid_t pid = 0;     // 0 until the whole line is there
    std::string host;  // empty until the whole line is there
};

Written written_by_holder(int lock_fd) {
    char buf[32 + HOST_NAME_MAX + 2];
    const ssize_t n = ::pread(lock_fd, buf, sizeof buf, 0);
    Written w;
    if (n <= 0) return w;
    const std::string_view text(buf, static_cast<std::size_t>(n));
    const auto pid_end = text.find('\n');
    if (pid_end == std::string_view::npos || pid_end == 0) return w;
    long long pid = 0;
    for (const char c : text.substr(0, pid_end)) {
        if (c < '0' || c > '9' || pid > 100000000) return w;
        pid = pid * 10 + (c - '0');
    }
    w.pid = static_cast<pid_t>(pid);
    const auto rest = text.substr(pid_end + 1);
    if (const auto host_end = rest.find('\n'); host_end != std::string_view::npos)
        w.host = rest.substr(0, host_end);
    return w;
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

FolderGuard FolderGuard::claim(const std::string& folder) {
    FolderGuard g;
    std::string path = folder;
    if (!path.empty() && path.back() != '/') path += '/';
    path += copy_lock_file_name;
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY, 0600);
    if (fd < 0) {
        g.reason_ = step_error("open", errno);
        return g;
    }
    g.lock_ = UniqueFd(fd);
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        g.reason_ = step_error("fstat", errno);
        g.lock_ = UniqueFd();
        return g;
    }
    char name[96];
    std::snprintf(
        name, sizeof name, "donnevale-copy/%lu/%llx/%llx", static_cast<unsigned long>(::geteuid()),
        static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino));
    g.address_ = name;
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            g.become_holder();
            return g;
        }
        if (errno == EINTR) continue;
        if (errno == EWOULDBLOCK) {
            g.state_ = State::held;
            return g;
        }
        // No lock here (EROFS never reaches this far; ENOLCK, EOPNOTSUPP...): no guard.
        g.reason_ = step_error("flock", errno);
        g.lock_ = UniqueFd();
        return g;
    }
}

bool FolderGuard::try_lock() {
    int rc;
    do rc = ::flock(lock_.get(), LOCK_EX | LOCK_NB);
    while (rc != 0 && errno == EINTR);
    return rc == 0;
}

void FolderGuard::become_holder() {
    state_ = State::holder;
    UniqueFd sock(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    const Address a = abstract_address(address_);
    if (sock.get() < 0)
        reason_ = step_error("socket", errno);
    else if (::bind(sock.get(), reinterpret_cast<const sockaddr*>(&a.addr), a.length) != 0)
        reason_ = step_error("bind", errno);
    else if (::listen(sock.get(), 16) != 0)
        reason_ = step_error("listen", errno);
    else
        listener_ = std::move(sock);
    // The pid goes last: a caller that finds it finds the listener in place.
    // The host name tells a caller on another machine sharing the folder that
    // this socket is out of its reach.
    const std::string pid = std::to_string(::getpid()) + "\n" + this_host() + "\n";
    if (::ftruncate(lock_.get(), 0) != 0 ||
        ::pwrite(lock_.get(), pid.data(), pid.size(), 0) != static_cast<ssize_t>(pid.size())) {
        if (reason_.empty()) reason_ = step_error("write", errno);
    }
}

FolderGuard::Call FolderGuard::call_holder(std::string_view request,
                                           std::chrono::milliseconds within) {
    const auto deadline = Clock::now() + within;
    const Address a = abstract_address(address_);
    std::string why = "no answer";
    for (;;) {
        if (state_ == State::held && try_lock()) {
            become_holder();
            return {Call::Kind::freed, "", 0};
        }
        if (state_ != State::held || Clock::now() >= deadline) break;
        if (const auto w = written_by_holder(lock_.get()); !w.host.empty() && w.host != this_host())
            return {Call::Kind::elsewhere, w.host, w.pid};
        // Non-blocking: a full backlog (a holder that does not answer) must not hold us.
        UniqueFd s(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
        if (s.get() < 0) {
            why = step_error("socket", errno);
            pause_before_retry(deadline);
            continue;
        }
        // Not yet listening, or gone: try again.
        if (::connect(s.get(), reinterpret_cast<const sockaddr*>(&a.addr), a.length) != 0) {
            why = step_error("connect", errno);
            pause_before_retry(deadline);
            continue;
        }
        const auto peer = peer_of(s.get());
        if (!peer || peer->uid != ::geteuid()) {
            why = "the socket belongs to another user";
            pause_before_retry(deadline);
            continue;
        }
        // The holder writes its pid once it listens.
        pid_t holder = written_by_holder(lock_.get()).pid;
        while (holder != peer->pid && Clock::now() < deadline) {
            pause_before_retry(deadline);
            holder = written_by_holder(lock_.get()).pid;
        }
        if (holder != peer->pid) {
            why = "the socket's process (" + std::to_string(peer->pid) +
                  ") is not the one that holds the folder (" + std::to_string(holder) + ")";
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
                return {Call::Kind::answered, std::move(answer), holder};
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
    return {Call::Kind::unreachable, std::move(why), 0};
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
        return Caller(std::move(conn), peer->pid);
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
