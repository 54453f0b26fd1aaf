// The data folder's lock and the call to its holder, across real processes.
#include "os/single_copy.hpp"
#include "support/child_process.hpp"
#include "support/no_locks.hpp"
#include "support/temp_dir.hpp"
#include "support/unprivileged.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

using dv::os::Caller;
using dv::os::FolderGuard;
using dv::test::become_if_root;
using dv::test::become_nobody_if_root;
using dv::test::Child;
using dv::test::read_file;
using dv::test::TempDir;
using dv::test::write_all;
using namespace std::chrono_literals;
using State = FolderGuard::State;
using Kind = FolderGuard::Call::Kind;

// Maps State to fixed text so a failed EXPECT_EQ prints a readable name; the "?" after the switch
// gives a value for anything outside the three named enumerators.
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

// Same mapping for the kind of a call's outcome, used to build the single result strings that
// children send back.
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
    // The buffer is zero-filled and gethostname is given one byte less than its size, so the last
    // byte stays a terminator even if a long host name is cut short.
    char name[256] = {};
    ::gethostname(name, sizeof name - 1);
    return name;
}

// What a holder of this pid writes in the lock file.
std::string lock_text(pid_t pid) {
    // For pid 1234 on host "h" this gives "1234\nh\n"; tests compare it byte for byte with the
    // file, so both trailing newlines matter.
    return std::to_string(pid) + "\n" + host_name() + "\n";
}

// The next caller on the listener, waiting for it.
std::optional<Caller> next_caller(int listener, int timeout_ms = 10000) {
    // Waits up to timeout_ms for a pending connection, so a caller that never comes yields nullopt
    // instead of blocking the test forever in accept.
    pollfd p{listener, POLLIN, 0};
    if (::poll(&p, 1, timeout_ms) <= 0) return std::nullopt;
    return Caller::accept_from(listener);
}

// Reads the caller until it has sent a line or gone.
Caller::Read read_whole(Caller& c) {
    for (;;) {
        const auto r = c.read();
        // Anything but more (a whole request, or the peer gone) ends the loop at once.
        if (r != Caller::Read::more) return r;
        pollfd p{c.fd(), POLLIN, 0};
        // If no further bytes arrive within 10 s, more is returned as it stands, so the test's
        // expectation fails instead of hanging.
        if (::poll(&p, 1, 10000) <= 0) return r;
    }
}

// The holder's address, as the listening socket has it.
sockaddr_un address_of(int listener, socklen_t& length) {
    sockaddr_un a{};
    // getsockname needs the buffer size on entry and leaves the used length there, which abstract
    // names need because they carry no terminator.
    length = sizeof a;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &length);
    return a;
}

// The address as text: a path, or "@name" in the abstract namespace.
std::string address_text(int listener) {
    socklen_t len = 0;
    const sockaddr_un a = address_of(listener, len);
    // n counts the bytes of sun_path actually used by the address.
    const std::size_t n = len - offsetof(sockaddr_un, sun_path);
    // A leading zero byte marks the abstract namespace; the name is the other n - 1 bytes, taken
    // by count. For example, "\0abc" with n = 4 gives "@abc".
    if (n > 0 && a.sun_path[0] == '\0') return "@" + std::string(a.sun_path + 1, n - 1);
    // A path address is read up to its terminator, which the zeroed buffer guarantees.
    return std::string(a.sun_path);
}

// A plain client of the holder's socket, as any process could open it; -1 with errno.
int connect_to(int listener) {
    socklen_t len = 0;
    const sockaddr_un a = address_of(listener, len);
    // If socket fails, s is -1 and connect then fails as well, so both failures reach the same -1
    // return.
    const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (::connect(s, reinterpret_cast<const sockaddr*>(&a), len) != 0) {
        // errno is saved across close so the caller still sees why connect failed.
        const int err = errno;
        ::close(s);
        errno = err;
        return -1;
    }
    return s;
}

// Each test gets its own TempDir, so folders, lock files and sockets never leak between tests.
class FolderGuardTest : public ::testing::Test {
  protected:
    std::string folder(std::string_view name = "db") {
        // create_directories accepts an existing folder and makes missing parents, so folder(name)
        // can be called again for the same path, as the case tables do.
        const auto p = dir_.file(name);
        std::filesystem::create_directories(p);
        return p.string();
    }
    std::string lock_file(const std::string& folder) {
        // The lock file sits directly inside the data folder under the library's fixed name.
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
    // The holder writes its own pid and host, in the lock_text format.
    EXPECT_EQ(read_file(lock_file(db)), lock_text(::getpid()));
    // Neither the lock file nor the socket reaches a child program.
    EXPECT_TRUE(::fcntl(guard.listener(), F_GETFD) & FD_CLOEXEC);
}

TEST_F(FolderGuardTest, AnotherProcessFindsTheFolderHeldAndTheLockGoesWithAKilledHolder) {
    const auto db = folder();
    // The child reports its state and then pauses, so it keeps holding the folder until the test
    // kills it.
    Child holder([&](int report) {
        auto g = FolderGuard::claim(db);
        write_all(report, state_name(g.state()) + "\n");
        ::pause();
        return std::string();
    });
    ASSERT_EQ(holder.line(), "holder");
    EXPECT_EQ(read_file(lock_file(db)), lock_text(holder.pid()));
    {
        // Scoped so this non-holding guard is gone before the holder is killed and the next claim
        // is made.
        auto second = FolderGuard::claim(db);
        EXPECT_EQ(state_name(second.state()), "held");
        EXPECT_EQ(second.listener(), -1);
    }
    // SIGKILL gives the holder no chance to clean up, so its file stays behind while its lock ends
    // with the process.
    holder.kill9();
    // What the killed holder left in the folder keeps nobody out.
    ASSERT_TRUE(std::filesystem::exists(lock_file(db)));
    auto next = FolderGuard::claim(db);
    EXPECT_EQ(state_name(next.state()), "holder");
    EXPECT_GE(next.listener(), 0);
    // The new holder rewrites the file with its own pid.
    EXPECT_EQ(read_file(lock_file(db)), lock_text(::getpid()));
}

TEST_F(FolderGuardTest, AFolderThatAllowsNoLockIsNotGuarded) {
    // Puts a plain file in the temp folder for the "file in place of the folder" case.
    dir_.write("fichier");
    struct Case {
        std::string name, folder, reason;
        bool no_locks = false;
    } cases[] = {
        {"missing folder", dir_.file("absent").string(), "open: Fichier ou dossier introuvable"},
        {"a file in place of the folder", dir_.file("fichier").string(),
         "open: N’est pas un dossier"},
        {"a file system that takes no lock", folder("sans-verrou"), "flock: No locks available",
         true},
    };
    for (const auto& c : cases) {
        // Each claim runs in its own child, so refusing locks affects only that process and not
        // the later cases or the test itself.
        Child child([&](int) {
            if (c.no_locks) dv::test::refuse_locks_from_now_on();
            auto g = FolderGuard::claim(c.folder);
            return state_name(g.state()) + "|" + std::to_string(g.listener()) + "|" + g.reason();
        });
        const auto got = child.rest();
        // Only the text before " (os error" is compared, so whatever the reason adds after that
        // marker does not matter.
        EXPECT_EQ(got.substr(0, got.find(" (os error")), "none|-1|" + c.reason) << c.name;
    }
    // A folder that refuses locks is left without a lock file; folder() here returns the same path
    // the case used.
    EXPECT_FALSE(std::filesystem::exists(lock_file(folder("sans-verrou"))));
}

// A folder this user may not write in is held all the same (the lock needs no
// file); its way in is the runtime folder then.
TEST_F(FolderGuardTest, AReadOnlyFolderIsHeldAndAnsweredThroughTheRuntimeFolder) {
    // chmod does not bind root: the claims run as an unprivileged user.
    std::filesystem::permissions(dir_.path(), std::filesystem::perms(0755));
    // The temp folder is opened to 0755 so the unprivileged children can reach the 0555 data
    // folder and the run folder.
    const auto read_only = folder("lecture-seule");
    std::filesystem::permissions(read_only, std::filesystem::perms(0555));
    const auto run = folder("run");
    // Under root, the run folder is given to other_account_uid before being made 0700, so the
    // dropped-privilege children can use it while others cannot.
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(run.c_str(), dv::test::other_account_uid, dv::test::other_account_uid),
                  0);
    }
    std::filesystem::permissions(run, std::filesystem::perms(0700));
    Child holder([&](int report) {
        become_nobody_if_root();
        ::setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
        auto g = FolderGuard::claim(read_only);
        // The bool prints as "1" or "0", showing whether a listener exists without exposing its
        // descriptor number.
        write_all(report, state_name(g.state()) + "|" + std::to_string(g.listener() >= 0) + "\n");
        // The holder answers at most one call and then ends.
        if (auto caller = next_caller(g.listener());
            caller && read_whole(*caller) == Caller::Read::request)
            caller->answer("shown main");
        return std::string();
    });
    EXPECT_EQ(holder.line(), "holder|1");
    Child second([&](int) {
        become_nobody_if_root();
        ::setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
        auto g = FolderGuard::claim(read_only);
        auto call = g.call_holder("bring-forward", 5000ms);
        return state_name(g.state()) + "|" + kind_name(call.kind) + "|" + call.line;
    });
    EXPECT_EQ(second.rest(), "held|answered|shown main");
    // No lock file can be made in a read-only folder, yet the second claim still found it held.
    EXPECT_FALSE(std::filesystem::exists(lock_file(read_only)));
}

TEST_F(FolderGuardTest, EachFolderHasItsOwnHolder) {
    const auto a = folder("a");
    const auto b = folder("b");
    auto guard = FolderGuard::claim(a);
    ASSERT_EQ(state_name(guard.state()), "holder");
    // In the child, claiming b succeeds while a is held by this process, so the call on a must
    // reach this process's listener.
    Child other([&](int) {
        auto on_b = FolderGuard::claim(b);
        auto on_a = FolderGuard::claim(a);
        auto call = on_a.call_holder("bring-forward", 5000ms);
        return state_name(on_b.state()) + " " + state_name(on_a.state()) + " " +
               kind_name(call.kind) + " " + call.line;
    });
    // The call on a reaches a's holder, not b's.
    auto caller = next_caller(guard.listener());
    ASSERT_TRUE(caller);
    ASSERT_EQ(read_whole(*caller), Caller::Read::request);
    EXPECT_TRUE(caller->answer("shown a"));
    EXPECT_EQ(other.rest(), "holder held answered shown a");
}

TEST_F(FolderGuardTest, ACallReachesTheHolderWhichAnswersIt) {
    const auto db = folder();
    auto guard = FolderGuard::claim(db);
    ASSERT_GE(guard.listener(), 0);
    Child second([&](int) {
        auto g = FolderGuard::claim(db);
        // An early return with the state keeps a failed claim from calling, and the expectation
        // below shows what the claim got.
        if (g.state() != State::held) return "claim: " + state_name(g.state());
        auto call = g.call_holder("bring-forward", 5000ms);
        return kind_name(call.kind) + "|" + call.line;
    });
    auto caller = next_caller(guard.listener());
    ASSERT_TRUE(caller);
    ASSERT_EQ(read_whole(*caller), Caller::Read::request);
    EXPECT_EQ(caller->request(), "bring-forward");
    EXPECT_TRUE(caller->answer("shown main"));
    EXPECT_EQ(second.rest(), "answered|shown main");
}

TEST_F(FolderGuardTest, TheHolderReadsARequestThatComesInPieces) {
    auto guard = FolderGuard::claim(folder());
    // The connection waits in the listener's backlog until next_caller accepts it.
    const int s = connect_to(guard.listener());
    ASSERT_GE(s, 0);
    write_all(s, "bring-");
    auto caller = next_caller(guard.listener());
    ASSERT_TRUE(caller);
    // (A write on a local socket is there for the reader at once.)
    EXPECT_EQ(caller->read(), Caller::Read::more);
    // Bytes after the newline do not change the request, which ends at the first line.
    write_all(s, "forward\nmore");
    EXPECT_EQ(read_whole(*caller), Caller::Read::request);
    EXPECT_EQ(caller->request(), "bring-forward");
    ::close(s);
    // Nothing endless is kept either.
    const int t = connect_to(guard.listener());
    // 4096 bytes with no newline: the expected outcome is that the caller is closed rather than
    // buffered without end.
    write_all(t, std::string(4096, 'x'));
    auto flood = next_caller(guard.listener());
    ASSERT_TRUE(flood);
    EXPECT_EQ(read_whole(*flood), Caller::Read::closed);
    ::close(t);
}

// What another user's attempts on a way in give, "<attempt>: <outcome>" joined by "|":
// connecting, binding its name, making a file in its place (for a path).
std::string attempts_on(const std::string& address, bool connect_too) {
    sockaddr_un a{};
    // a is zeroed, so for an abstract name sun_path[0] stays the zero byte that marks it.
    a.sun_family = AF_UNIX;
    socklen_t len;
    const bool abstract = address.starts_with("@");
    if (abstract) {
        std::memcpy(a.sun_path + 1, address.data() + 1, address.size() - 1);
        // Abstract length is exact, with no terminator: offset + 1 zero byte + (size - 1) name
        // bytes = offset + size.
        len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + address.size());
    } else {
        std::memcpy(a.sun_path, address.data(), address.size());
        // A path length includes its terminating zero; for "/tmp/s" it is offset + 7.
        len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + address.size() + 1);
    }
    const auto outcome = [](bool done, const char* what) {
        // errno is read right after the call that failed, before anything else can change it.
        return done ? std::string(what) : std::string(std::strerror(errno));
    };
    std::string out;
    if (connect_too) {
        const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        out += "connect: " +
               outcome(::connect(s, reinterpret_cast<const sockaddr*>(&a), len) == 0, "connected");
    }
    // Kept open: a name taken stays taken while this process lives.
    const int b = ::socket(AF_UNIX, SOCK_STREAM, 0);
    out += std::string(out.empty() ? "" : "|") +
           "bind: " + outcome(::bind(b, reinterpret_cast<const sockaddr*>(&a), len) == 0, "bound");
    // For a path, an O_EXCL create also fails if anything already stands there or the folder
    // cannot be written.
    if (!abstract)
        out += "|create: " +
               outcome(::open(address.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666) >= 0, "made");
    return out;
}

TEST_F(FolderGuardTest, NoOtherUserCanReachTheWayInOrTakeItsName) {
    // Dropping to another user needs root, so without it the test is skipped.
    if (::geteuid() != 0) GTEST_SKIP() << "needs another user to call from";
    // The data folder itself is open to everyone, as a home folder often is.
    std::filesystem::permissions(dir_.path(), std::filesystem::perms(0755));
    const auto db = folder();
    std::string address;
    {
        auto first = FolderGuard::claim(db);
        ASSERT_GE(first.listener(), 0) << first.reason();
        address = address_text(first.listener());
    }
    // Before the next copy starts, its name known from the last one.
    Child squatter([&](int report) {
        // The squatter tries as nobody before the next claim, while the data folder itself stays
        // readable to it, and then pauses so any name it had bound would stay taken.
        become_nobody_if_root();
        const std::string folder_open = ::access(db.c_str(), R_OK | X_OK) == 0 ? "yes" : "no";
        write_all(report,
                  "data folder open: " + folder_open + "|" + attempts_on(address, false) + "\n");
        ::pause();
        return std::string();
    });
    EXPECT_EQ(squatter.line(),
              "data folder open: yes|bind: Permission denied|create: Permission denied");

    // The next copy answers all the same.
    auto guard = FolderGuard::claim(db);
    ASSERT_GE(guard.listener(), 0) << guard.reason();
    EXPECT_EQ(guard.reason(), "");
    Child second([&](int) {
        auto g = FolderGuard::claim(db);
        auto call = g.call_holder("bring-forward", 5000ms);
        return kind_name(call.kind) + "|" + call.line;
    });
    if (auto caller = next_caller(guard.listener());
        caller && read_whole(*caller) == Caller::Read::request)
        caller->answer("shown main");
    EXPECT_EQ(second.rest(), "answered|shown main");

    // And while it runs.
    Child stranger([&](int) {
        // While the holder listens, the stranger's connect, bind and create must all be refused.
        become_nobody_if_root();
        return attempts_on(address_text(guard.listener()), true);
    });
    EXPECT_EQ(stranger.rest(),
              "connect: Permission denied|bind: Permission denied|create: Permission denied");
    // Nothing reached the holder.
    pollfd p{guard.listener(), POLLIN, 0};
    // A zero-timeout poll returning 0 means no connection is pending on the listener.
    EXPECT_EQ(::poll(&p, 1, 0), 0);
}

TEST_F(FolderGuardTest, TheWayInIsInAFolderOfThisUserAloneAndFitsASocketAddress) {
    // XDG_RUNTIME_DIR is saved here and put back by restore after the cases.
    const char* saved = std::getenv("XDG_RUNTIME_DIR");
    const std::string saved_value = saved ? saved : "";
    const auto restore = [&] {
        if (saved)
            ::setenv("XDG_RUNTIME_DIR", saved_value.c_str(), 1);
        else
            ::unsetenv("XDG_RUNTIME_DIR");
    };
    const auto private_run = folder("run-privee");
    std::filesystem::permissions(private_run, std::filesystem::perms(0700));
    const auto open_run = folder("run-ouverte");
    std::filesystem::permissions(open_run, std::filesystem::perms(0755));
    // 120 characters make the data folder path longer than sun_path can hold, forcing the
    // "/proc/self/fd/" form of the address.
    const std::string long_name(120, 'l');
    struct Case {
        std::string name, runtime, db, address_start, outcome;
        // When set, the socket folder is made beforehand with mode 0777, so the claim meets a
        // socket folder open to others.
        std::string made_before = "";  // the socket folder made beforehand with mode 0777
    } cases[] = {
        // The data folder's own comes first, so that a start from any session finds it.
        {"a private runtime folder", private_run, folder("a"),
         folder("a") + "/.donnevale-copy/donnevale-", "answered|shown main"},
        {"a runtime folder open to others", open_run, folder("b"),
         folder("b") + "/.donnevale-copy/donnevale-", "answered|shown main"},
        {"no runtime folder", "", folder("c"), folder("c") + "/.donnevale-copy/donnevale-",
         "answered|shown main"},
        {"a data folder too deep for a socket address", "", folder(long_name + "/d"),
         "/proc/self/fd/", "answered|shown main"},
        {"a socket folder open to others, and a private runtime folder", private_run, folder("f"),
         private_run + "/donnevale-", "answered|shown main", folder("f") + "/.donnevale-copy"},
        {"a socket folder open to others", "", folder("e"), "",
         "unreachable|" + folder("e") + "/.donnevale-copy is not private (owner " +
             std::to_string(::geteuid()) + ", mode 777)",
         folder("e") + "/.donnevale-copy"},
    };
    for (const Case& c : cases) {
        if (c.runtime.empty())
            ::unsetenv("XDG_RUNTIME_DIR");
        else
            ::setenv("XDG_RUNTIME_DIR", c.runtime.c_str(), 1);
        if (!c.made_before.empty()) {
            // Permissions are set after creation, so the umask cannot lower the 0777.
            std::filesystem::create_directories(c.made_before);
            std::filesystem::permissions(c.made_before, std::filesystem::perms(0777));
        }
        auto guard = FolderGuard::claim(c.db);
        EXPECT_EQ(state_name(guard.state()), "holder") << c.name;
        if (guard.listener() >= 0) {
            EXPECT_TRUE(address_text(guard.listener()).starts_with(c.address_start))
                << c.name << ": " << address_text(guard.listener());
        } else {
            // With no listener, the guard's reason is checked against the same text the call
            // reports.
            EXPECT_EQ("unreachable|" + guard.reason(), c.outcome) << c.name;
        }
        Child second([&](int) {
            auto g = FolderGuard::claim(c.db);
            // When nobody listens, 300 ms is enough, so the "open to others" case does not wait
            // five seconds.
            auto call = g.call_holder("bring-forward", guard.listener() >= 0 ? 5000ms : 300ms);
            return kind_name(call.kind) + "|" + call.line;
        });
        // Only a listening holder accepts and answers; otherwise the child's call runs on with
        // nobody to answer.
        if (guard.listener() >= 0) {
            if (auto caller = next_caller(guard.listener());
                caller && read_whole(*caller) == Caller::Read::request)
                caller->answer("shown main");
        }
        EXPECT_EQ(second.rest(), c.outcome) << c.name;
    }
    restore();
    struct stat st {};
    // Case b had an open runtime folder, so the socket folder in the data folder was used and must
    // be 0700.
    ASSERT_EQ(::stat((folder("b") + "/.donnevale-copy").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// A later start that claims and calls from a process of its own (after `before`
// there), answered by `holder` here; what the later start got.
std::string later_start(const std::string& db, const FolderGuard& holder,
                        const std::function<void()>& before = {}) {
    Child second([&](int) {
        // before runs in the child ahead of the claim, e.g. to rename the host, so it never
        // touches the test process.
        if (before) before();
        auto g = FolderGuard::claim(db);
        // A claim that did not find the folder held returns "claim: <state>" instead of calling.
        if (g.state() != State::held) return "claim: " + state_name(g.state());
        auto call = g.call_holder("bring-forward", 5000ms);
        return kind_name(call.kind) + "|" + call.line;
    });
    // The holder waits up to 8 s for the later start and answers at most one request from it.
    if (auto caller = next_caller(holder.listener(), 8000);
        caller && read_whole(*caller) == Caller::Read::request)
        caller->answer("shown main");
    return second.rest();
}

TEST_F(FolderGuardTest, TheLockFollowsTheFolderWhateverBecomesOfTheFileInIt) {
    struct Case {
        std::string name;
        std::function<void(const std::string& file)> act;
    } cases[] = {
        {"removed", [](const std::string& f) { std::filesystem::remove(f); }},
        {"replaced by another file",
         [](const std::string& f) {
             // The replacing file names pid 1 on this host, yet the later start must still reach
             // the real holder.
             std::ofstream(f + ".autre") << "1\n" << host_name() << "\n";
             std::filesystem::rename(f + ".autre", f);
         }},
        {"renamed away", [](const std::string& f) { std::filesystem::rename(f, f + ".vieux"); }},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Each case has its own data folder, so one case's damaged lock file cannot affect the
        // next.
        const auto db = folder("db" + std::to_string(++n));
        auto guard = FolderGuard::claim(db);
        ASSERT_GE(guard.listener(), 0) << guard.reason();
        // The lock file is changed while the holder still holds the folder.
        c.act(lock_file(db));
        EXPECT_EQ(later_start(db, guard), "answered|shown main") << c.name;
    }
}

TEST_F(FolderGuardTest, AHolderOnThisMachineIsFoundWhateverTheHostNameSays) {
    // Setting a host name in a UTS namespace of its own needs root, so the test is skipped without
    // it.
    if (::geteuid() != 0) GTEST_SKIP() << "needs a host name of its own (a UTS namespace)";
    const auto db = folder();
    auto guard = FolderGuard::claim(db);
    ASSERT_GE(guard.listener(), 0) << guard.reason();
    const auto elsewhere_named = [] {
        // If the namespace or name cannot be set, the child exits with status 4 before claiming; 9
        // is the length of "autre-nom".
        if (::unshare(CLONE_NEWUTS) != 0 || ::sethostname("autre-nom", 9) != 0) std::_Exit(4);
    };
    EXPECT_EQ(later_start(db, guard, elsewhere_named), "answered|shown main");
}

// A holder on another machine sharing the folder, as seen from here: its lock held,
// its file naming its host, no process of this machine holding it, nothing to answer.
TEST_F(FolderGuardTest, AHolderOnAnotherMachineIsToldByItsHostAtOnce) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs a process table of its own (a PID namespace)";
    const auto db = folder();
    Child holder([&](int report) {
        // The holder child locks the folder directly with flock and writes a lock file naming
        // another host, but never listens.
        const int fd = ::open(db.c_str(), O_RDONLY | O_DIRECTORY);
        if (fd < 0 || ::flock(fd, LOCK_EX) != 0) return std::string("not locked");
        std::ofstream(lock_file(db)) << "4242\nune-autre-machine\n";
        write_all(report, "locked\n");
        ::pause();
        return std::string();
    });
    ASSERT_EQ(holder.line(), "locked");
    Child second([&](int) {
        // Inside a PID namespace of its own, the caller cannot see the holder process, so only the
        // host written in the file is left to decide.
        return dv::test::out_of_sight_of_other_processes([&] {
            auto g = FolderGuard::claim(db);
            auto call = g.call_holder("bring-forward", 10000ms);
            return state_name(g.state()) + "|" + kind_name(call.kind) + "|" + call.line;
        });
    });
    // Expected: the folder is held, the call is told elsewhere, and the line is the host named in
    // the file.
    EXPECT_EQ(second.rest(), "held|elsewhere|une-autre-machine");
}

TEST_F(FolderGuardTest, AHolderThatEndsDuringTheCallLeavesTheFolderToTheCaller) {
    const auto db = folder();
    Child holder([&](int report) {
        auto g = FolderGuard::claim(db);
        write_all(report, state_name(g.state()) + "\n");
        // Ends, unanswering, once a caller is there.
        pollfd p{g.listener(), POLLIN, 0};
        ::poll(&p, 1, 20000);
        // _Exit ends the holder at once, without answering, so its lock ends while the call is
        // still waiting.
        std::_Exit(0);
        return std::string();
    });
    ASSERT_EQ(holder.line(), "holder");
    auto guard = FolderGuard::claim(db);
    // This process finds the folder held before it calls.
    ASSERT_EQ(state_name(guard.state()), "held");
    const auto call = guard.call_holder("bring-forward", 10000ms);
    EXPECT_EQ(kind_name(call.kind), "freed");
    // When the holder ends during the call, the caller takes the folder over and becomes holder.
    EXPECT_EQ(state_name(guard.state()), "holder");
    EXPECT_GE(guard.listener(), 0);
    // The caller, now holder, has written its own pid into the lock file.
    EXPECT_EQ(read_file(lock_file(db)), lock_text(::getpid()));
}

TEST_F(FolderGuardTest, AHolderThatNeverAnswersLeavesTheCallerUnansweredInTime) {
    const auto db = folder();
    auto guard = FolderGuard::claim(db);
    Child second([&](int) {
        auto g = FolderGuard::claim(db);
        // This process holds the folder but never accepts, so the request stays in the backlog and
        // the 300 ms limit runs out.
        auto call = g.call_holder("bring-forward", 300ms);
        return kind_name(call.kind) + "|" + call.line;
    });
    // The request waits in the backlog of a holder whose loop never comes to it.
    EXPECT_EQ(second.rest(), "unreachable|no answer in time");
}

// Callers of another account (only root can enter the folder of the way in) are
// closed unheard, each taking one accept as any caller does: the loop's bound per
// wake-up holds whoever calls.
TEST_F(FolderGuardTest, EachAcceptTakesOneCallerWhateverItsAccount) {
    // Needs root to call from an account other than the holder's, so the test is skipped
    // otherwise.
    if (::geteuid() != 0) GTEST_SKIP() << "needs a second account to call from";
    std::filesystem::permissions(dir_.path(), std::filesystem::perms(0755));
    const auto db = folder();
    // The data folder is given to organiser_uid so the holder, running as that account, can claim
    // it.
    ASSERT_EQ(::chown(db.c_str(), dv::test::organiser_uid, dv::test::organiser_uid), 0);
    int go[2];
    // The go pipe holds the holder back until all ten connections are made, so each accept below
    // has a caller waiting.
    ASSERT_EQ(::pipe(go), 0);
    Child holder([&](int report) {
        become_if_root(dv::test::organiser_uid);
        auto g = FolderGuard::claim(db);
        write_all(report, address_text(g.listener()) + "\n");
        char c;
        if (::read(go[0], &c, 1) != 1) return std::string("no go");
        std::string got;
        // Exactly three accepts: each one takes a single caller, and a caller from another account
        // is closed without being read.
        for (int i = 0; i < 3; ++i) {
            auto caller = Caller::accept_from(g.listener());
            got += !caller                                  ? "none "
                   : caller->read() == Caller::Read::closed ? "closed "
                                                            : "heard ";
        }
        write_all(report, got + "\n");
        ::pause();
        return std::string();
    });
    const std::string address = holder.line();
    ASSERT_TRUE(address.starts_with(db + "/.donnevale-copy/")) << address;
    std::vector<dv::os::UniqueFd> callers;
    for (int i = 0; i < 10; ++i) {
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::memcpy(a.sun_path, address.data(), address.size());
        dv::os::UniqueFd s(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        // sizeof a is valid as the length because a is zeroed, so the path keeps its terminator.
        ASSERT_EQ(::connect(s.get(), reinterpret_cast<const sockaddr*>(&a), sizeof a), 0);
        callers.push_back(std::move(s));
    }
    ASSERT_EQ(::write(go[1], "g", 1), 1);
    EXPECT_EQ(holder.line(), "closed closed closed ");
    std::size_t closed = 0;
    for (const auto& c : callers) {
        char byte;
        pollfd p{c.get(), POLLIN, 0};
        // poll first sees the socket readable; a non-blocking recv returning 0 then means the peer
        // closed, while callers still waiting are not counted.
        if (::poll(&p, 1, 0) == 1 && ::recv(c.get(), &byte, 1, MSG_DONTWAIT) == 0) ++closed;
    }
    // Three accepts must have closed exactly three of the ten callers, no more.
    EXPECT_EQ(closed, 3u) << "callers closed by three accepts";
    ::close(go[0]);
    ::close(go[1]);
}

// The holder's mending as the program's loop does it, in one go: true when it listens
// on a new way in.
bool mend(FolderGuard& guard) {
    // look_for_way_in starts from the guard's current mark, and take_way_in consumes what it
    // found; true only when both succeed.
    auto found = guard.look_for_way_in(guard.way_in_mark());
    return found && guard.take_way_in(std::move(*found));
}

TEST_F(FolderGuardTest, AHolderMakesItsWayInAgainOnceItHasGone) {
    namespace fs = std::filesystem;
    struct Case {
        std::string name;
        std::function<void(const std::string& socket_folder)> act;
    } cases[] = {
        {"the socket removed",
         [](const std::string& f) {
             // Removes every entry of the socket folder but leaves the folder itself.
             for (const auto& e : fs::directory_iterator(f)) fs::remove(e.path());
         }},
        {"its folder removed", [](const std::string& f) { fs::remove_all(f); }},
        {"its folder renamed away", [](const std::string& f) { fs::rename(f, f + ".vieux"); }},
    };
    int n = 0;
    for (const Case& c : cases) {
        const auto db = folder("db" + std::to_string(++n));
        auto guard = FolderGuard::claim(db);
        ASSERT_GE(guard.listener(), 0) << guard.reason();
        // While the way in is intact, mending finds nothing to do.
        EXPECT_FALSE(mend(guard)) << c.name << ": nothing to mend yet";
        c.act(db + "/.donnevale-copy");
        EXPECT_TRUE(mend(guard)) << c.name;
        // After mending, a later start must reach the holder again.
        EXPECT_EQ(later_start(db, guard), "answered|shown main") << c.name;
    }
}

TEST_F(FolderGuardTest, ANormalEndRemovesTheSocketAndTheHostInTheFile) {
    namespace fs = std::filesystem;
    for (const bool replaced : {false, true}) {
        const auto db = folder(replaced ? "remplace" : "normal");
        auto guard = FolderGuard::claim(db);
        ASSERT_GE(guard.listener(), 0) << guard.reason();
        // The socket's path is taken from the listener, so the test needs no guess at its name.
        const std::string socket = address_text(guard.listener());
        ASSERT_TRUE(fs::exists(socket));
        dv::os::UniqueFd other;
        if (replaced) {
            // Not the holder's any more: what stands there now is left.
            fs::remove(socket);
            // A different socket is bound at the same path, so what stands there after the removal
            // is not the holder's.
            other = dv::os::UniqueFd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
            sockaddr_un a{};
            a.sun_family = AF_UNIX;
            std::memcpy(a.sun_path, socket.data(), socket.size());
            ASSERT_EQ(::bind(other.get(), reinterpret_cast<const sockaddr*>(&a), sizeof a), 0);
        }
        // leave must remove only the holder's own socket, never the replacement bound at the same
        // path.
        guard.leave();
        EXPECT_EQ(fs::exists(socket), replaced) << socket;
        // After leaving, the lock file reads empty, so no host is left in it.
        EXPECT_EQ(read_file(lock_file(db)), "") << "no host left in the file";
        // After leaving, the guard has no listener any more.
        EXPECT_EQ(guard.listener(), -1);
    }
}

}  // namespace
