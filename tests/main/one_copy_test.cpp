// A start of the program on a data folder, as the organiser and another account of
// the same machine make them: real processes, each of its own account.
#include "main/one_copy.hpp"
#include "main/setup_database.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/child_process.hpp"
#include "support/no_locks.hpp"
#include "support/temp_dir.hpp"
#include "support/unprivileged.hpp"

namespace dv {
namespace {

namespace fs = std::filesystem;
using test::become_if_root;
using test::Child;
using test::organiser_uid;
using test::other_account_uid;
using test::write_all;

// What a start did: "goes on" or "ends <code>", then each line it wrote.
std::string outcome(const CopyStart& start) {
    std::string out = start.exit_code ? "ends " + std::to_string(*start.exit_code) : "goes on";
    for (const std::string& line : start.lines) out += "\n" + line;
    return out;
}

// Lines joined into one, by " | ", for a report.
std::string joined(std::string text) {
    for (std::size_t at; (at = text.find('\n')) != std::string::npos;) text.replace(at, 1, " | ");
    return text;
}

// Goes on as the running copy does: answers every later start, makes its way in
// again when it has gone. Never returns.
[[noreturn]] void serve_forever(const std::shared_ptr<os::FolderGuard>& guard) {
    for (;;) {
        if (!guard || guard->listener() < 0) {
            ::pause();
            continue;
        }
        pollfd p{guard->listener(), POLLIN, 0};
        if (::poll(&p, 1, 100) == 1)
            if (auto caller = os::Caller::accept_from(guard->listener()))
                for (int i = 0; i < 100; ++i) {
                    const auto r = caller->read();
                    if (r == os::Caller::Read::request) caller->answer(os::shown_answer("main"));
                    if (r != os::Caller::Read::more) break;
                    pollfd c{caller->fd(), POLLIN, 0};
                    ::poll(&c, 1, 100);
                }
        if (auto found = guard->look_for_way_in(guard->way_in_mark()))
            guard->take_way_in(std::move(*found));
    }
}

std::string handed_over(const std::string& folder) {
    return "ends 0\nDonnevale est déjà ouvert sur ce dossier de données (" + folder +
           ") : sa fenêtre passe au premier plan, ce lancement s’arrête.";
}

class OneCopyStart : public ::testing::Test {
  protected:
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "needs two accounts: the tests run as root";
        fs::permissions(dir_.path(), fs::perms(0755));
        fs::create_directory(home_);
        ASSERT_EQ(::chown(home_.c_str(), organiser_uid, organiser_uid), 0);
    }

    // The organiser's data folder, as the program makes it at its first start.
    std::string organisers_folder() {
        Child maker([&](int) {
            become_if_root(organiser_uid);
            SetupOptions options;
            options.env = [this](const char* name) -> std::optional<std::string> {
                if (std::string_view(name) == "LOCALAPPDATA") return (home_ / "share").string();
                return std::nullopt;
            };
            auto made = make_data_folder(options);
            return made ? *made : made.error().text();
        });
        return maker.rest();
    }

    // A data folder shared on purpose: made before the program's first start, open
    // to every account for writing.
    std::string shared_folder(std::string_view name = "partage") {
        const fs::path folder = dir_.file(name) / "Donnevale" / "db";
        fs::create_directories(folder);
        for (fs::path p = folder; p != dir_.path(); p = p.parent_path())
            fs::permissions(p, fs::perms(0777));
        return folder.string();
    }

    // The organiser's copy on `folder`, started after `before`; what its start did
    // (one line). It then runs on, answering later starts, until the test ends.
    std::string start_copy(const std::string& folder, const std::function<void()>& before = {}) {
        copies_.push_back(std::make_unique<Child>([&](int report) {
            become_if_root(organiser_uid);
            if (before) before();
            auto start = start_on_data_folder(folder);
            write_all(report, joined(outcome(start)) + "\n");
            if (start.exit_code) return std::string();
            serve_forever(start.guard);
        }));
        return copies_.back()->line();
    }

    // A later start of the organiser on `folder` (after `before` in its process).
    std::string later_start(const std::string& folder, const std::function<void()>& before = {}) {
        Child start([&](int) {
            if (before) before();
            become_if_root(organiser_uid);
            return outcome(start_on_data_folder(folder));
        });
        return start.rest();
    }

    test::TempDir dir_;
    const fs::path home_ = dir_.file("organisateur");
    std::vector<std::unique_ptr<Child>> copies_;
};

// The lock file's name in a folder another account writes in: what stands there is
// not followed nor written, one line says so, and the folder is held all the same.
TEST_F(OneCopyStart, WhatStandsAtTheLockFilesNameIsLeftAloneAndTheFolderStaysHeld) {
    const fs::path notes = home_ / "notes.txt";
    std::ofstream(notes) << "notes du club : ne pas effacer\n";
    ASSERT_EQ(::chown(notes.c_str(), organiser_uid, organiser_uid), 0);
    fs::permissions(notes, fs::perms(0600));
    struct Case {
        std::string name;
        uid_t planter;
        std::function<void(const std::string& at)> plant;
        std::string reason;
        fs::file_type left;
    } cases[] = {
        {"a link to the organiser's notes", other_account_uid,
         [&](const std::string& at) { fs::create_symlink(notes, at); }, "c’est un lien symbolique",
         fs::file_type::symlink},
        {"another account's file, its own alone", other_account_uid,
         [](const std::string& at) {
             std::ofstream(at) << "à moi\n";
             fs::permissions(at, fs::perms(0600));
         },
         "open: Permission refusée (os error 13)", fs::file_type::regular},
        {"another account's file that anyone may write", other_account_uid,
         [](const std::string& at) {
             std::ofstream(at) << "à moi\n";
             fs::permissions(at, fs::perms(0666));
         },
         "il appartient au compte nobody", fs::file_type::regular},
        {"a folder", other_account_uid, [](const std::string& at) { fs::create_directory(at); },
         "open: Est un dossier (os error 21)", fs::file_type::directory},
        {"a named pipe", other_account_uid,
         [](const std::string& at) {
             ::mkfifo(at.c_str(), 0600);
             fs::permissions(at, fs::perms(0666));
         },
         "ce n’est pas un fichier ordinaire", fs::file_type::fifo},
        // As an account may make one where the system lets hard links reach others' files.
        {"a second name of the organiser's notes", 0,
         [&](const std::string& at) { fs::create_hard_link(notes, at); },
         "il porte d’autres noms (liens physiques)", fs::file_type::regular},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = shared_folder("partage" + std::to_string(++n));
        const std::string at = folder + "/" + std::string(os::copy_lock_file_name);
        Child planter([&](int) {
            become_if_root(c.planter);
            c.plant(at);
            return std::string();
        });
        planter.rest();
        EXPECT_EQ(start_copy(folder), "goes on | Donnevale laisse de côté " + at + " (" + c.reason +
                                          ") : le dossier de données reste gardé par son verrou.");
        EXPECT_EQ(later_start(folder), handed_over(folder));
        EXPECT_EQ(test::read_file(notes), "notes du club : ne pas effacer\n");
        EXPECT_EQ(fs::symlink_status(at).type(), c.left);
    }
}

// Another account holds the folder's lock, or would take it first.
TEST_F(OneCopyStart, OnlyAnAccountThatMayOpenTheFolderHoldsItAndAHolderIsNamed) {
    struct Case {
        std::string name;
        std::string folder;
        uid_t locker;
        std::string locked;  // what the locker got
        std::string start;   // what the organiser's start did then; %PID% the locker's pid
    } cases[] = {
        {"a folder the program made", organisers_folder(), other_account_uid,
         "open: Permission denied", "goes on"},
        {"a folder shared on purpose", shared_folder(), other_account_uid, "locked",
         "ends 101\nLe dossier de données (%FOLDER%) est verrouillé par le processus %PID% "
         "(« sleep », compte « nobody ») : ce lancement s’arrête."},
        {"the organiser's own folder held by another program", shared_folder("partage2"),
         organiser_uid, "locked",
         "ends 101\nLe dossier de données (%FOLDER%) est verrouillé par le processus %PID% "
         "(« sleep », compte « 60145 ») : ce lancement s’arrête."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A process that takes the lock as any program can, and keeps it while it sleeps.
        Child locker([&](int report) {
            become_if_root(c.locker);
            const int fd = ::open(c.folder.c_str(), O_RDONLY | O_DIRECTORY);
            if (fd < 0) return "open: " + std::string(std::strerror(errno));
            if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
                return "flock: " + std::string(std::strerror(errno));
            write_all(report, "locked\n");
            ::execlp("sleep", "sleep", "600", nullptr);
            return std::string("no sleep");
        });
        EXPECT_EQ(locker.line(), c.locked);
        // Its report ends once it runs sleep (the descriptor does not survive the exec).
        EXPECT_EQ(locker.line(), "");
        std::string expected = c.start;
        for (const auto& [key, value] : std::map<std::string, std::string>{
                 {"%FOLDER%", c.folder}, {"%PID%", std::to_string(locker.pid())}})
            if (auto at = expected.find(key); at != std::string::npos)
                expected.replace(at, key.size(), value);
        EXPECT_EQ(later_start(c.folder), expected);
    }
}

// A start never runs beside the copy that holds its folder, whatever the lock file
// says of the holder's host.
TEST_F(OneCopyStart, AHolderOnAnotherMachineIsToldByNameAndNotRunBeside) {
    const std::string folder = organisers_folder();
    // As a copy on another machine sharing the folder is seen from here: its lock
    // held, its file naming its host, no process of this machine holding it.
    Child elsewhere([&](int report) {
        become_if_root(organiser_uid);
        const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
        if (fd < 0 || ::flock(fd, LOCK_EX) != 0) return std::string("not locked");
        std::ofstream(folder + "/" + std::string(os::copy_lock_file_name))
            << "4242\nune-autre-machine\n";
        write_all(report, "locked\n");
        ::pause();
        return std::string();
    });
    ASSERT_EQ(elsewhere.line(), "locked");
    Child start([&](int) {
        return test::out_of_sight_of_other_processes([&] {
            become_if_root(organiser_uid);
            return outcome(start_on_data_folder(folder));
        });
    });
    EXPECT_EQ(start.rest(), "ends 101\nDonnevale est déjà ouvert sur ce dossier de données (" +
                                folder +
                                ") sur la machine « une-autre-machine » : ce lancement s’arrête.");
}

TEST_F(OneCopyStart, StartsAtOnceOnAFolderLastUsedElsewhereLeaveOneCopy) {
    const std::string folder = organisers_folder();
    const std::string hint = folder + "/" + std::string(os::copy_lock_file_name);
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // What a copy on another machine left there when it ended.
        std::ofstream(hint) << "4242\nune-autre-machine\n";
        ASSERT_EQ(::chown(hint.c_str(), organiser_uid, organiser_uid), 0);
        int barrier[2];
        ASSERT_EQ(::pipe(barrier), 0);
        std::vector<std::unique_ptr<Child>> starts;
        for (int i = 0; i < 10; ++i)
            starts.push_back(std::make_unique<Child>([&](int report) {
                ::close(barrier[1]);
                become_if_root(organiser_uid);
                char c;
                // All at once: the barrier goes when every start is there.
                [[maybe_unused]] const ssize_t none = ::read(barrier[0], &c, 1);
                auto start = start_on_data_folder(folder);
                write_all(report, joined(outcome(start)) + "\n");
                if (start.exit_code) return std::string();
                serve_forever(start.guard);
            }));
        ::close(barrier[0]);
        ::close(barrier[1]);
        std::map<std::string, int> got;
        for (auto& s : starts) ++got[s->line()];
        EXPECT_EQ(got,
                  (std::map<std::string, int>{{"goes on", 1}, {joined(handed_over(folder)), 9}}));
    }
}

TEST_F(OneCopyStart, ALaterStartFindsTheRunningCopyFromAnySession) {
    const auto runtime_folder = [this](const std::string& name) {
        const fs::path run = dir_.file(name);
        fs::create_directory(run);
        EXPECT_EQ(::chown(run.c_str(), organiser_uid, organiser_uid), 0);
        fs::permissions(run, fs::perms(0700));
        return run.string();
    };
    const auto runtime = [](const std::string& run) {
        return [run] {
            if (run.empty())
                ::unsetenv("XDG_RUNTIME_DIR");
            else
                ::setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
        };
    };
    struct Case {
        std::string name;
        std::string holder_runtime;
        std::function<void(const std::string& folder)> meanwhile;
        std::function<void()> later;
    } cases[] = {
        {"a later start without the holder's runtime folder",
         runtime_folder("run1"),
         {},
         runtime("")},
        {"a later start with a runtime folder of its own",
         runtime_folder("run2"),
         {},
         runtime(runtime_folder("run2b"))},
        {"the holder's runtime folder removed while it runs", runtime_folder("run3"),
         [this](const std::string&) { fs::remove_all(dir_.file("run3")); },
         runtime(dir_.file("run3").string())},
        {"a later start under another host name, without the holder's runtime folder",
         runtime_folder("run4"),
         {},
         [] {
             if (::unshare(CLONE_NEWUTS) != 0 || ::sethostname("autre-nom", 9) != 0) std::_Exit(4);
             ::unsetenv("XDG_RUNTIME_DIR");
         }},
        {"the socket's folder removed while it runs", "",
         [](const std::string& folder) {
             fs::remove_all(folder + "/" + std::string(os::copy_socket_folder_name));
         },
         runtime("")},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = shared_folder("dossier" + std::to_string(++n));
        EXPECT_EQ(start_copy(folder, runtime(c.holder_runtime)), "goes on");
        if (c.meanwhile) c.meanwhile(folder);
        EXPECT_EQ(later_start(folder, c.later), handed_over(folder));
    }
}

TEST_F(OneCopyStart, AFolderThatAllowsNoLockIsSaidToBeUnguarded) {
    const std::string folder = organisers_folder();
    Child start([&](int) {
        become_if_root(organiser_uid);
        test::refuse_locks_from_now_on();
        return outcome(start_on_data_folder(folder));
    });
    EXPECT_EQ(start.rest(), "goes on\nCe dossier de données (" + folder +
                                ") n’est pas gardé contre un second lancement de Donnevale : "
                                "flock: No locks available (os error 37)");
}

}  // namespace
}  // namespace dv
