#include "services/file_io.hpp"
#include "support/unprivileged.hpp"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <random>
#include <regex>
#include <thread>

#include <gtest/gtest.h>

#include "os/error_text.hpp"
#include "os/fd.hpp"

namespace dv {
namespace {

namespace fs = std::filesystem;

class FileIoTest : public testing::Test {
  protected:
    void SetUp() override {
        std::random_device rd;
        dir_ = fs::temp_directory_path() /
               ("dv-file-io-" + std::to_string(rd()) + "-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override {
        std::error_code ec;
        fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(dir_, ec);
    }
    std::string path(const std::string& name) const { return (dir_ / name).string(); }
    static void put(const std::string& p, const std::string& bytes) {
        std::ofstream(p, std::ios::binary) << bytes;
    }
    static std::string get(const std::string& p) {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }
    // For a check of permissions, which root passes whatever they say: run in a child (of
    // EXPECT_EXIT), it makes root the unprivileged "nobody", and exits 4 when the test folder
    // is then out of reach, so that a refusal is never that of the folder above.
    void become_ordinary_user() const {
        test::become_nobody_if_root();
        if (::access(dir_.c_str(), X_OK) != 0) std::_Exit(4);
    }
    // The exit code of a child whose operation must be refused for its rights: 0 when it is,
    // 1 when it succeeds, 2 (with the message on stderr) for another error.
    template <class Result>
    [[noreturn]] static void exit_refused(const Result& r) {
        if (r) std::_Exit(1);
        if (r.error().message == "Permission refusée (os error 13)") std::_Exit(0);
        std::fprintf(stderr, "%s\n", r.error().message.c_str());
        std::_Exit(2);
    }
    fs::path dir_;
};

// The errors of file operations in French, any other in the C library's words.
TEST(OsErrorText, FrenchTextOrTheCLibrarysWithTheCode) {
    struct Case {
        int errnum;
        std::string text;
    };
    const Case cases[] = {
        {ENOENT, "Fichier ou dossier introuvable (os error 2)"},
        {EACCES, "Permission refusée (os error 13)"},
        {ENAMETOOLONG, "Nom de fichier trop long (os error 36)"},
        {ENOSPC, "Plus de place sur le disque (os error 28)"},
        {EROFS, "Système de fichiers en lecture seule (os error 30)"},
        {ECHILD, std::string(std::strerror(ECHILD)) + " (os error 10)"},
    };
    for (const Case& c : cases) EXPECT_EQ(os::error_text(c.errnum), c.text) << c.errnum;
}

TEST_F(FileIoTest, ReadsWholeFileBomIncluded) {
    const std::string bytes = "\xEF\xBB\xBFnumero,nom\r\n1,Chlo\xC3\xA9\n";
    put(path("a.csv"), bytes);
    auto r = read_utf8_file(path("a.csv"));
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, bytes);

    put(path("empty.csv"), "");
    auto e = read_utf8_file(path("empty.csv"));
    ASSERT_TRUE(e);
    EXPECT_TRUE(e->empty());
}

TEST_F(FileIoTest, ReadFailuresCarryTheSystemText) {
    auto missing = read_utf8_file(path("none.csv"));
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().os_code, ENOENT);
    EXPECT_EQ(missing.error().message, "Fichier ou dossier introuvable (os error 2)");

    auto folder = read_utf8_file(dir_.string());
    ASSERT_FALSE(folder);
    EXPECT_EQ(folder.error().message, "Est un dossier (os error 21)");

    put(path("latin1.csv"), "numero,nom\n1,Chlo\xE9\n");
    auto latin1 = read_utf8_file(path("latin1.csv"));
    ASSERT_FALSE(latin1);
    EXPECT_EQ(latin1.error().os_code, 0);
    EXPECT_EQ(latin1.error().message, "stream did not contain valid UTF-8");
}

// Runs `call` on a thread of its own and gives its answer; one that blocks ends
// the test program, since a thread stuck in a system call cannot be stopped.
template <class Call>
auto answered_in_time(const std::string& what, Call call) {
    using Answer = decltype(call());
    auto running = std::make_shared<std::promise<Answer>>();
    auto answer = running->get_future();
    std::thread([running, call] { running->set_value(call()); }).detach();
    if (answer.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        ADD_FAILURE() << what << " never answered";
        std::fflush(stdout);
        std::_Exit(1);
    }
    return answer.get();
}

// Only a regular file is read, and not one beyond the bound: a device never ends,
// a pipe without a writer would block the command for ever.
TEST_F(FileIoTest, ReadsOnlyARegularFileOfBoundedSize) {
    const std::string fifo = path("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    {
        os::UniqueFd big(::open(path("big.json").c_str(), O_WRONLY | O_CREAT, 0600));
        ASSERT_EQ(::ftruncate(big.get(), static_cast<off_t>(kMaxReadSize + 1)),
                  0);  // sparse: no disk used
    }
    struct Case {
        std::string path;
        std::string message;
    };
    const std::vector<Case> cases{
        {"/dev/zero", std::string(kNotAFileMessage)},
        {fifo, std::string(kNotAFileMessage)},
        {path("big.json"), std::string(kTooLargeMessage)},
    };
    for (const Case& c : cases) {
        auto r = answered_in_time(c.path, [p = c.path] { return read_utf8_file(p); });
        ASSERT_FALSE(r) << c.path;
        EXPECT_EQ(r.error().message, c.message) << c.path;
    }
}

// The system takes a path up to its first NUL: "important\0.csv" would name "important".
TEST_F(FileIoTest, PathWithANulIsRefused) {
    put(path("important"), "keep");
    const std::string with_nul = path("important") + std::string("\0.csv", 5);
    auto written = write_file_replacing(with_nul, "new");
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().message, kNulInPathMessage);
    auto read = read_utf8_file(with_nul);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().message, kNulInPathMessage);
    EXPECT_EQ(get(path("important")), "keep");
    EXPECT_EQ(entries(), std::vector<std::string>{"important"});
}

// A write killed at any moment, here by SIGKILL again and again while a child
// process exports in a loop, leaves the target whole (old or new). Beside it, a
// kill leaves at most one file: the complete new content under its hidden
// temporary name, when it fell between the naming and the replacing.
TEST_F(FileIoTest, AKilledWriteLeavesTheTargetWhole) {
    const std::string target = path("archive.json");
    const std::string old_bytes(8 << 20, 'o');
    const std::string new_bytes(8 << 20, 'n');
    const auto whole = [&](const std::string& bytes) {
        return bytes == old_bytes || bytes == new_bytes;
    };
    const std::regex temporary(R"(\.archive\.json\.[0-9a-f]{16}\.tmp)");
    put(target, old_bytes);
    std::mt19937 rng(std::random_device{}());
    std::size_t left_before = 0;
    for (int kill = 0; kill < 40; ++kill) {
        int started[2];
        ASSERT_EQ(::pipe(started), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(started[0]);
            for (int i = 0;; ++i) {
                if (::write(started[1], "w", 1) != 1) std::_Exit(1);
                (void)write_file_replacing(target, i % 2 ? old_bytes : new_bytes);
            }
        }
        ::close(started[1]);
        // Kill somewhere within its first few writes.
        char byte;
        ASSERT_EQ(::read(started[0], &byte, 1), 1);
        std::this_thread::sleep_for(std::chrono::microseconds(rng() % 30000));
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ::close(started[0]);
        const std::string now = get(target);
        ASSERT_TRUE(whole(now)) << "after kill " << kill << ": " << now.size() << " bytes";
        std::size_t left = 0;
        for (const std::string& name : entries()) {
            if (name == "archive.json") continue;
            ASSERT_TRUE(std::regex_match(name, temporary)) << "after kill " << kill << ": " << name;
            ASSERT_TRUE(whole(get(path(name)))) << "after kill " << kill << ": " << name;
            ++left;
        }
        ASSERT_LE(left, left_before + 1) << "after kill " << kill;
        left_before = left;
    }
}

// Only the program's own file is touched: files of the folder named as its
// temporaries once were, locked or not, stay as they are.
TEST_F(FileIoTest, WriteTouchesNoOtherFileOfTheFolder) {
    const std::vector<std::string> others{".archive.json.0123456789abcdef.tmp",
                                          ".list.csv.fedcba9876543210.tmp", ".notes.tmp"};
    for (const std::string& name : others) put(path(name), "not ours");
    ASSERT_TRUE(write_file_replacing(path("archive.json"), "{}"));
    ASSERT_TRUE(write_file_replacing(path("archive.json"), "{\"v\":2}"));
    std::vector<std::string> expected = others;
    expected.push_back("archive.json");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(entries(), expected);
    for (const std::string& name : others) EXPECT_EQ(get(path(name)), "not ours") << name;
    EXPECT_EQ(get(path("archive.json")), "{\"v\":2}");
}

// Run as an ordinary user, as root too (see become_ordinary_user).
TEST_F(FileIoTest, UnreadableFileIsRefused) {
    GTEST_FLAG_SET(death_test_style, "fast");
    put(path("locked.csv"), "x");
    fs::permissions(path("locked.csv"), fs::perms::none);
    ::chmod(dir_.c_str(), 0755);
    const std::string target = path("locked.csv");
    EXPECT_EXIT(
        {
            become_ordinary_user();
            exit_refused(read_utf8_file(target));
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(FileIoTest, WriteCreatesTheFile) {
    ASSERT_TRUE(write_file_replacing(path("out.csv"), "numero,nom\n"));
    EXPECT_EQ(get(path("out.csv")), "numero,nom\n");
    EXPECT_EQ(entries(), std::vector<std::string>{"out.csv"});
}

TEST_F(FileIoTest, WriteReplacesExistingFileAndKeepsItsMode) {
    put(path("out.csv"), std::string(10000, 'x'));
    ::chmod(path("out.csv").c_str(), 0640);
    ASSERT_TRUE(write_file_replacing(path("out.csv"), "short\n"));
    EXPECT_EQ(get(path("out.csv")), "short\n");
    struct stat st;
    ASSERT_EQ(::stat(path("out.csv").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(entries(), std::vector<std::string>{"out.csv"});
}

TEST_F(FileIoTest, EmptyContentGivesEmptyFile) {
    put(path("out.csv"), "old");
    ASSERT_TRUE(write_file_replacing(path("out.csv"), ""));
    EXPECT_EQ(get(path("out.csv")), "");
}

TEST_F(FileIoTest, MissingFolderLeavesNothing) {
    auto r = write_file_replacing(path("nowhere/out.csv"), "data");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, "Fichier ou dossier introuvable (os error 2)");
    EXPECT_FALSE(fs::exists(dir_ / "nowhere"));
    EXPECT_TRUE(entries().empty());
}

TEST_F(FileIoTest, FolderInPlaceOfFileIsRefusedAndCleanedUp) {
    fs::create_directory(dir_ / "sub");
    auto r = write_file_replacing(path("sub"), "data");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().os_code, EISDIR);
    EXPECT_EQ(entries(), std::vector<std::string>{"sub"});
    EXPECT_TRUE(fs::is_empty(dir_ / "sub"));
}

// A file that this account may write, in a folder where it may make no file (read-only)
// or replace none of another's (sticky): the file itself is emptied and written, its
// mode kept. The writer must be another account than the file's: root's test writes as
// "nobody".
TEST_F(FileIoTest, AWritableFileInAFolderClosedToThisAccountIsWrittenInPlace) {
    if (::geteuid() != 0) GTEST_SKIP() << "writing as another account than the file's needs root";
    GTEST_FLAG_SET(death_test_style, "fast");
    const std::string target = path("shared.csv");
    for (const mode_t folder : {0555, 01777}) {
        put(target, std::string(10000, 'x'));
        ::chmod(target.c_str(), 0666);
        ::chmod(dir_.c_str(), folder);
        EXPECT_EXIT(
            {
                become_ordinary_user();
                const auto written = write_file_replacing(target, "numero,nom\n");
                if (written) std::_Exit(0);
                std::fprintf(stderr, "%s\n", written.error().message.c_str());
                std::_Exit(2);
            },
            ::testing::ExitedWithCode(0), "")
            << "folder " << std::oct << folder;
        fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add);
        EXPECT_EQ(get(target), "numero,nom\n") << std::oct << folder;
        struct stat st;
        ASSERT_EQ(::stat(target.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0666u);
        EXPECT_EQ(entries(), std::vector<std::string>{"shared.csv"}) << std::oct << folder;
    }
}

// A write-protected file is refused, not replaced, even where its folder
// would let a new file take its name. Run as an ordinary user, as root too (see
// become_ordinary_user).
TEST_F(FileIoTest, WriteProtectedFileIsNotReplaced) {
    GTEST_FLAG_SET(death_test_style, "fast");
    put(path("kept.csv"), "numero,nom\n1,A\n");
    ::chmod(path("kept.csv").c_str(), 0444);
    ::chmod(dir_.c_str(), 0777);
    const std::string target = path("kept.csv");
    EXPECT_EXIT(
        {
            become_ordinary_user();
            exit_refused(write_file_replacing(target, "other"));
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(get(path("kept.csv")), "numero,nom\n1,A\n");
    EXPECT_EQ(entries(), std::vector<std::string>{"kept.csv"});
}

// A size limit makes the write itself fail part way, root or not.
TEST_F(FileIoTest, WriteCutShortKeepsTheGoodFile) {
    put(path("good.csv"), "numero,nom\n1,A\n");
    struct rlimit old;
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    small.rlim_cur = 64;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    auto r = write_file_replacing(path("good.csv"), std::string(1000, 'z'));
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, old_handler);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, "Fichier trop volumineux (os error 27)");
    EXPECT_EQ(get(path("good.csv")), "numero,nom\n1,A\n");
    EXPECT_EQ(entries(), std::vector<std::string>{"good.csv"});
}

TEST_F(FileIoTest, SymbolicLinkIsFollowed) {
    fs::create_directory(dir_ / "real");
    put(path("real/list.csv"), "old");
    fs::create_symlink(dir_ / "real" / "list.csv", dir_ / "link.csv");
    ASSERT_TRUE(write_file_replacing(path("link.csv"), "new"));
    EXPECT_TRUE(fs::is_symlink(dir_ / "link.csv"));
    EXPECT_EQ(get(path("real/list.csv")), "new");
}

// A pipe or a socket at the target is refused at once, reader or not: the export
// would otherwise wait for a peer, or hand its bytes to whoever listens.
TEST_F(FileIoTest, PipeOrSocketIsRefusedAndNothingWritten) {
    const std::string lone = path("lone-pipe");
    const std::string read = path("read-pipe");
    const std::string socket_path = path("socket");
    ASSERT_EQ(::mkfifo(lone.c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo(read.c_str(), 0600), 0);
    os::UniqueFd reader(::open(read.c_str(), O_RDONLY | O_NONBLOCK));
    ASSERT_GE(reader.get(), 0);
    os::UniqueFd listener(::socket(AF_UNIX, SOCK_STREAM, 0));
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    ASSERT_LT(socket_path.size(), sizeof addr.sun_path);
    std::memcpy(addr.sun_path, socket_path.c_str(), socket_path.size());
    ASSERT_EQ(::bind(listener.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(listener.get(), 1), 0);
    fs::create_symlink(lone, dir_ / "link-to-pipe");

    for (const std::string& target : {lone, read, socket_path, path("link-to-pipe")}) {
        auto r = answered_in_time(
            target, [target] { return write_file_replacing(target, "numero,nom\n"); });
        ASSERT_FALSE(r) << target;
        EXPECT_EQ(r.error().message, kNotAFileMessage) << target;
    }
    char buf[16];
    EXPECT_EQ(::read(reader.get(), buf, sizeof buf), 0) << "nothing reached the reader";
    EXPECT_TRUE(fs::is_fifo(lone));
    EXPECT_TRUE(fs::is_socket(socket_path));
    EXPECT_EQ(entries(),
              (std::vector<std::string>{"link-to-pipe", "lone-pipe", "read-pipe", "socket"}));
}

// Other devices are written into, never replaced by a plain file.
TEST_F(FileIoTest, DeviceIsWrittenInto) {
    EXPECT_TRUE(write_file_replacing("/dev/null", "numero,nom\n"));
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

TEST_F(FileIoTest, RelativePathIsWrittenInTheWorkingFolder) {
    const auto before = fs::current_path();
    fs::current_path(dir_);
    auto r = write_file_replacing("rel.csv", "x\n");
    fs::current_path(before);
    ASSERT_TRUE(r);
    EXPECT_EQ(get(path("rel.csv")), "x\n");
}

}  // namespace
}  // namespace dv
