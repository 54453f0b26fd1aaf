// The data folder's lock and the call to its holder, across real processes.
#include "os/single_copy.hpp"
#include "support/temp_dir.hpp"
#include "support/unprivileged.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

namespace {

using dv::os::Caller;
using dv::os::FolderGuard;
using dv::test::become_nobody_if_root;
using dv::test::read_file;
using dv::test::TempDir;
using namespace std::chrono_literals;
using State = FolderGuard::State;
using Kind = FolderGuard::Call::Kind;

std::string state_name(State s) {
    switch (s) {
        case State::holder:
            return "holder";
        case State::held:
            return "held";
        case State::none:
            return "none";
    }
    return "?";
}

std::string kind_name(Kind k) {
    switch (k) {
        case Kind::answered:
            return "answered";
        case Kind::unreachable:
            return "unreachable";
        case Kind::freed:
            return "freed";
        case Kind::elsewhere:
            return "elsewhere";
    }
    return "?";
}

std::string host_name() {
    char name[256] = {};
    ::gethostname(name, sizeof name - 1);
    return name;
}

// What a holder of this pid writes in the lock file.
std::string lock_text(pid_t pid) {
    return std::to_string(pid) + "\n" + host_name() + "\n";
}

void write_all(int fd, const std::string& s) {
    std::size_t done = 0;
    while (done < s.size()) {
        const ssize_t n = ::write(fd, s.data() + done, s.size() - done);
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

// A process of its own running `body`: what body writes on its report descriptor
// and returns reaches the test, line by line, then as the rest.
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

// The next caller on the listener, waiting for it.
std::optional<Caller> next_caller(int listener, int timeout_ms = 10000) {
    pollfd p{listener, POLLIN, 0};
    if (::poll(&p, 1, timeout_ms) <= 0) return std::nullopt;
    return Caller::accept_from(listener);
}

// Reads the caller until it has sent a line or gone.
Caller::Read read_whole(Caller& c) {
    for (;;) {
        const auto r = c.read();
        if (r != Caller::Read::more) return r;
        pollfd p{c.fd(), POLLIN, 0};
        if (::poll(&p, 1, 10000) <= 0) return r;
    }
}

// A plain client of the holder's socket, as any process could open it.
int connect_to(const std::string& address) {
    const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::memcpy(a.sun_path + 1, address.data(), address.size());
    const auto len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + address.size());
    if (::connect(s, reinterpret_cast<const sockaddr*>(&a), len) != 0) {
        ::close(s);
        return -1;
    }
    return s;
}

class FolderGuardTest : public ::testing::Test {
  protected:
    std::string folder(std::string_view name = "db") {
        const auto p = dir_.file(name);
        std::filesystem::create_directories(p);
        return p.string();
    }
    std::string lock_file(const std::string& folder) {
        return folder + "/" + std::string(dv::os::copy_lock_file_name);
    }
    TempDir dir_;
};

TEST_F(FolderGuardTest, TheFirstClaimHoldsTheFolderListensAndWritesItsPid) {
    const auto db = folder();
    auto guard = FolderGuard::claim(db);
    EXPECT_EQ(state_name(guard.state()), "holder");
    EXPECT_GE(guard.listener(), 0);
    EXPECT_EQ(guard.reason(), "");
    EXPECT_EQ(read_file(lock_file(db)), lock_text(::getpid()));
    // Neither the lock file nor the socket reaches a child program.
    EXPECT_TRUE(::fcntl(guard.listener(), F_GETFD) & FD_CLOEXEC);
}

TEST_F(FolderGuardTest, AnotherProcessFindsTheFolderHeldAndTheLockGoesWithAKilledHolder) {
    const auto db = folder();
    Child holder([&](int report) {
        auto g = FolderGuard::claim(db);
        write_all(report, state_name(g.state()) + "\n");
        ::pause();
        return std::string();
    });
    ASSERT_EQ(holder.line(), "holder");
    EXPECT_EQ(read_file(lock_file(db)), lock_text(holder.pid()));
    {
        auto second = FolderGuard::claim(db);
        EXPECT_EQ(state_name(second.state()), "held");
        EXPECT_EQ(second.listener(), -1);
    }
    holder.kill9();
    // What the killed holder left in the folder keeps nobody out.
    ASSERT_TRUE(std::filesystem::exists(lock_file(db)));
    auto next = FolderGuard::claim(db);
    EXPECT_EQ(state_name(next.state()), "holder");
    EXPECT_GE(next.listener(), 0);
    EXPECT_EQ(read_file(lock_file(db)), lock_text(::getpid()));
}

TEST_F(FolderGuardTest, AFolderThatAllowsNoLockIsNotGuarded) {
    // chmod does not bind root: the claims run as an unprivileged user in a child.
    std::filesystem::permissions(dir_.path(), std::filesystem::perms(0755));
    const auto read_only = folder("lecture-seule");
    std::filesystem::permissions(read_only, std::filesystem::perms(0555));
    dir_.write("fichier");
    struct Case {
        std::string name, folder, reason;
    } cases[] = {
        {"read-only folder", read_only, "open: Permission denied"},
        {"missing folder", dir_.file("absent").string(), "open: No such file or directory"},
        {"a file in place of the folder", dir_.file("fichier").string(), "open: Not a directory"},
    };
    for (const auto& c : cases) {
        Child child([&](int) {
            become_nobody_if_root();
            auto g = FolderGuard::claim(c.folder);
            return state_name(g.state()) + "|" + std::to_string(g.listener()) + "|" + g.reason();
        });
        const auto got = child.rest();
        EXPECT_EQ(got.substr(0, got.find(" (os error")), "none|-1|" + c.reason) << c.name;
    }
    EXPECT_FALSE(std::filesystem::exists(lock_file(read_only)));
}

TEST_F(FolderGuardTest, EachFolderHasItsOwnHolder) {
    const auto a = folder("a");
    const auto b = folder("b");
    auto guard = FolderGuard::claim(a);
    ASSERT_EQ(state_name(guard.state()), "holder");
    Child other([&](int) {
        auto on_b = FolderGuard::claim(b);
        auto on_a = FolderGuard::claim(a);
        return state_name(on_b.state()) + " " + state_name(on_a.state()) + " " +
               std::to_string(on_b.address() != on_a.address());
    });
    EXPECT_EQ(other.rest(), "holder held 1");
}

TEST_F(FolderGuardTest, ACallReachesTheHolderWhichAnswersIt) {
    const auto db = folder();
    auto guard = FolderGuard::claim(db);
    ASSERT_GE(guard.listener(), 0);
    Child second([&](int) {
        auto g = FolderGuard::claim(db);
        if (g.state() != State::held) return "claim: " + state_name(g.state());
        auto call = g.call_holder("bring-forward", 5000ms);
        return kind_name(call.kind) + "|" + call.line + "|" + std::to_string(call.holder);
    });
    auto caller = next_caller(guard.listener());
    ASSERT_TRUE(caller);
    EXPECT_EQ(caller->pid(), second.pid());
    ASSERT_EQ(read_whole(*caller), Caller::Read::request);
    EXPECT_EQ(caller->request(), "bring-forward");
    EXPECT_TRUE(caller->answer("shown main"));
    EXPECT_EQ(second.rest(), "answered|shown main|" + std::to_string(::getpid()));
}

TEST_F(FolderGuardTest, TheHolderReadsARequestThatComesInPieces) {
    auto guard = FolderGuard::claim(folder());
    const int s = connect_to(guard.address());
    ASSERT_GE(s, 0);
    write_all(s, "bring-");
    auto caller = next_caller(guard.listener());
    ASSERT_TRUE(caller);
    EXPECT_EQ(caller->pid(), ::getpid());
    // (A write on a local socket is there for the reader at once.)
    EXPECT_EQ(caller->read(), Caller::Read::more);
    write_all(s, "forward\nmore");
    EXPECT_EQ(read_whole(*caller), Caller::Read::request);
    EXPECT_EQ(caller->request(), "bring-forward");
    ::close(s);
    // Nothing endless is kept either.
    const int t = connect_to(guard.address());
    write_all(t, std::string(4096, 'x'));
    auto flood = next_caller(guard.listener());
    ASSERT_TRUE(flood);
    EXPECT_EQ(read_whole(*flood), Caller::Read::closed);
    ::close(t);
}

TEST_F(FolderGuardTest, TheHolderHearsNoOtherUser) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs another user to call from";
    auto guard = FolderGuard::claim(folder());
    ASSERT_GE(guard.listener(), 0);
    Child stranger([&](int) {
        become_nobody_if_root();
        // The holder may close before the request is written.
        ::signal(SIGPIPE, SIG_IGN);
        const int s = connect_to(guard.address());
        if (s < 0) return std::string("no connection");
        write_all(s, "bring-forward\n");
        char c;
        // (Closed with the request unread: the end may come as a reset.)
        return ::read(s, &c, 1) <= 0 ? std::string("closed unheard") : std::string("answered");
    });
    pollfd p{guard.listener(), POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 10000), 1);
    EXPECT_FALSE(Caller::accept_from(guard.listener()));
    EXPECT_EQ(stranger.rest(), "closed unheard");
}

TEST_F(FolderGuardTest, ACallerSpeaksOnlyToTheProcessWhosePidTheLockFileHolds) {
    const auto db = folder();
    auto guard = FolderGuard::claim(db);
    ASSERT_GE(guard.listener(), 0);
    // Another process listening there, as far as the caller can tell.
    std::ofstream(lock_file(db), std::ios::trunc) << "1\n";
    Child second([&](int) {
        auto g = FolderGuard::claim(db);
        auto call = g.call_holder("bring-forward", 500ms);
        return kind_name(call.kind) + "|" + call.line;
    });
    const auto got = second.rest();
    EXPECT_EQ(got, "unreachable|the socket's process (" + std::to_string(::getpid()) +
                       ") is not the one that holds the folder (1)");
    // It connected, and sent nothing.
    auto caller = next_caller(guard.listener(), 0);
    ASSERT_TRUE(caller);
    EXPECT_EQ(read_whole(*caller), Caller::Read::closed);
    EXPECT_EQ(caller->request(), "");
}

TEST_F(FolderGuardTest, AHolderOnAnotherMachineIsLeftAloneAtOnce) {
    const auto db = folder();
    auto guard = FolderGuard::claim(db);
    ASSERT_GE(guard.listener(), 0);
    // As a copy on another machine sharing the folder writes it.
    std::ofstream(lock_file(db), std::ios::trunc) << "4242\nune-autre-machine\n";
    Child second([&](int) {
        auto g = FolderGuard::claim(db);
        auto call = g.call_holder("bring-forward", 10000ms);
        return state_name(g.state()) + "|" + kind_name(call.kind) + "|" + call.line + "|" +
               std::to_string(call.holder);
    });
    EXPECT_EQ(second.rest(), "held|elsewhere|une-autre-machine|4242");
    // Nothing reached this holder's socket.
    pollfd p{guard.listener(), POLLIN, 0};
    EXPECT_EQ(::poll(&p, 1, 0), 0);
}

TEST_F(FolderGuardTest, AHolderThatEndsDuringTheCallLeavesTheFolderToTheCaller) {
    const auto db = folder();
    Child holder([&](int report) {
        auto g = FolderGuard::claim(db);
        write_all(report, state_name(g.state()) + "\n");
        // Ends, unanswering, once a caller is there.
        pollfd p{g.listener(), POLLIN, 0};
        ::poll(&p, 1, 20000);
        std::_Exit(0);
        return std::string();
    });
    ASSERT_EQ(holder.line(), "holder");
    auto guard = FolderGuard::claim(db);
    ASSERT_EQ(state_name(guard.state()), "held");
    const auto call = guard.call_holder("bring-forward", 10000ms);
    EXPECT_EQ(kind_name(call.kind), "freed");
    EXPECT_EQ(state_name(guard.state()), "holder");
    EXPECT_GE(guard.listener(), 0);
    EXPECT_EQ(read_file(lock_file(db)), lock_text(::getpid()));
}

TEST_F(FolderGuardTest, AHolderThatNeverAnswersLeavesTheCallerUnansweredInTime) {
    const auto db = folder();
    auto guard = FolderGuard::claim(db);
    Child second([&](int) {
        auto g = FolderGuard::claim(db);
        auto call = g.call_holder("bring-forward", 300ms);
        return kind_name(call.kind) + "|" + call.line;
    });
    // The request waits in the backlog of a holder whose loop never comes to it.
    EXPECT_EQ(second.rest(), "unreachable|no answer in time");
}

}  // namespace
