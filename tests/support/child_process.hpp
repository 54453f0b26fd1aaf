#pragma once

// A process of its own running `body`, for tests across real processes: what body
// writes on its report descriptor and returns reaches the test, line by line, then
// as the rest. Killed (-9) with the object when it is still running.

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>

namespace dv::test {

inline void write_all(int fd, const std::string& s) {
    std::size_t done = 0;
    while (done < s.size()) {
        const ssize_t n = ::write(fd, s.data() + done, s.size() - done);
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

class Child {
  public:
    explicit Child(std::function<std::string(int report)> body) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
        pid_ = ::fork();
        if (pid_ < 0) throw std::runtime_error("fork");
        if (pid_ == 0) {
            ::close(fds[0]);
            write_all(fds[1], body(fds[1]));
            std::_Exit(0);
        }
        ::close(fds[1]);
        out_ = fds[0];
    }
    ~Child() {
        if (!waited_) {
            ::kill(pid_, SIGKILL);
            wait();
        }
        ::close(out_);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    pid_t pid() const { return pid_; }

    // The next line it reported ("" when it ended first).
    std::string line() {
        std::string got;
        char c;
        while (::read(out_, &c, 1) == 1 && c != '\n') got += c;
        return got;
    }
    // Everything else it reports, once it has ended.
    std::string rest() {
        std::string got;
        char buf[256];
        for (ssize_t n; (n = ::read(out_, buf, sizeof buf)) > 0;) got.append(buf, n);
        wait();
        return got;
    }
    void kill9() {
        ::kill(pid_, SIGKILL);
        wait();
    }
    int status() const { return status_; }

  private:
    void wait() {
        if (waited_) return;
        ::waitpid(pid_, &status_, 0);
        waited_ = true;
    }
    pid_t pid_ = -1;
    int out_ = -1;
    bool waited_ = false;
    int status_ = 0;
};

// Runs `body` in a process that sees no other process of this machine (a PID
// namespace with a /proc of its own), as a process of another machine sharing a
// folder would see them; from a child, as root. What body returns.
inline std::string out_of_sight_of_other_processes(const std::function<std::string()>& body) {
    if (::unshare(CLONE_NEWPID | CLONE_NEWNS) != 0) return "no namespace of its own";
    Child inner([&](int) {
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) != 0)
            return std::string("no /proc of its own");
        return body();
    });
    return inner.rest();
}

}  // namespace dv::test
