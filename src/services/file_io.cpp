#include "services/file_io.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "csv/csv.hpp"

namespace dv {

namespace {

// strerror_r comes in two shapes; take whichever the C library offers.
[[maybe_unused]] const char* pick(int result, const char* buf) { return result == 0 ? buf : nullptr; }
[[maybe_unused]] const char* pick(const char* result, const char*) { return result; }

FileError from_errno(int e) { return FileError{e, os_error_text(e)}; }

std::expected<void, FileError> check_path(const std::string& path) {
    if (path.find('\0') != std::string::npos) return std::unexpected(FileError{EINVAL, std::string(kNulInPathMessage)});
    return {};
}

// Closes the descriptor once, whatever the road out.
class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }
    int close() {
        const int rc = ::close(fd_);
        fd_ = -1;
        return rc;
    }

private:
    int fd_;
};

// The file a path finally names: symbolic links are followed (a dangling one
// names the file it would create).
std::filesystem::path resolve_links(std::filesystem::path p) {
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return p;
        std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 4096) + 1, '\0');
        const ssize_t n = ::readlink(p.c_str(), target.data(), target.size());
        if (n < 0 || static_cast<std::size_t>(n) >= target.size()) return p;
        target.resize(static_cast<std::size_t>(n));
        std::filesystem::path next(target);
        p = next.is_absolute() ? next : p.parent_path() / next;
    }
    return p;
}

std::expected<void, FileError> write_all(int fd, std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(from_errno(errno));
        }
        done += static_cast<std::size_t>(n);
    }
    return {};
}

std::expected<void, FileError> write_into(const std::filesystem::path& target,
                                          std::string_view bytes) {
    Fd fd(::open(target.c_str(), O_WRONLY | O_CLOEXEC));
    if (fd.get() < 0) return std::unexpected(from_errno(errno));
    if (auto w = write_all(fd.get(), bytes); !w) return w;
    if (fd.close() != 0) return std::unexpected(from_errno(errno));
    return {};
}

// ".<target name>.<16 hexadecimal digits>.tmp": the temporaries of write_file_replacing.
bool is_our_temporary(std::string_view name) {
    constexpr std::string_view suffix = ".tmp";
    constexpr std::size_t digits = 16;
    if (!name.starts_with('.') || !name.ends_with(suffix) || name.size() < 1 + 1 + 1 + digits + suffix.size())
        return false;
    const std::string_view hex = name.substr(name.size() - suffix.size() - digits, digits);
    if (name[name.size() - suffix.size() - digits - 1] != '.') return false;
    return hex.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

// Removes the temporaries of ours in `dir` that no writer holds: an export killed
// midway leaves its temporary, as large as the file, beside the target.
void remove_stale_temporaries(const std::filesystem::path& dir) {
    DIR* d = ::opendir(dir.c_str());
    if (d == nullptr) return;
    const int dfd = ::dirfd(d);
    while (const dirent* e = ::readdir(d)) {
        if (!is_our_temporary(e->d_name)) continue;
        Fd fd(::openat(dfd, e->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat held, named;
        if (fd.get() < 0 || ::fstat(fd.get(), &held) != 0 || !S_ISREG(held.st_mode)) continue;
        if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) continue;  // being written
        // Still the file that was locked, not a new temporary of the same name.
        if (::fstatat(dfd, e->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_ino == held.st_ino &&
            named.st_dev == held.st_dev)
            ::unlinkat(dfd, e->d_name, 0);
    }
    ::closedir(d);
}

// True while `path` names the file open at `fd`.
bool still_named(int fd, const std::filesystem::path& path) {
    struct stat open_file, named;
    return ::fstat(fd, &open_file) == 0 && ::lstat(path.c_str(), &named) == 0 && open_file.st_ino == named.st_ino &&
           open_file.st_dev == named.st_dev;
}

}  // namespace

std::string os_error_text(int errnum) {
    char buf[256] = {};
    const char* text = pick(::strerror_r(errnum, buf, sizeof buf), buf);
    std::string out = text ? text : "Unknown error " + std::to_string(errnum);
    return out + " (os error " + std::to_string(errnum) + ")";
}

std::expected<std::string, FileError> read_utf8_file(const std::string& path) {
    if (auto ok = check_path(path); !ok) return std::unexpected(ok.error());
    // Non-blocking, so that opening a pipe without a writer does not wait for one.
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (fd.get() < 0) return std::unexpected(from_errno(errno));
    struct stat st;
    if (::fstat(fd.get(), &st) != 0) return std::unexpected(from_errno(errno));
    if (S_ISDIR(st.st_mode)) return std::unexpected(from_errno(EISDIR));
    if (!S_ISREG(st.st_mode)) return std::unexpected(FileError{EINVAL, std::string(kNotAFileMessage)});
    const auto too_large = [] { return std::unexpected(FileError{EFBIG, std::string(kTooLargeMessage)}); };
    if (static_cast<std::uint64_t>(st.st_size) > kMaxReadSize) return too_large();
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(st.st_size));
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buf, sizeof buf);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(from_errno(errno));
        }
        bytes.append(buf, static_cast<std::size_t>(n));
        if (bytes.size() > kMaxReadSize) return too_large();  // it grew while being read
    }
    if (!csv::is_utf8(bytes)) return std::unexpected(FileError{0, std::string(kNotUtf8Message)});
    return bytes;
}

std::expected<void, FileError> write_file_replacing(const std::string& path,
                                                    std::string_view bytes) {
    if (auto ok = check_path(path); !ok) return std::unexpected(ok.error());
    if (path.empty()) return std::unexpected(from_errno(ENOENT));
    const std::filesystem::path target = resolve_links(path);
    std::filesystem::path dir = target.parent_path();
    if (dir.empty()) dir = ".";

    // Keep the permission bits of the file being replaced.
    std::optional<mode_t> keep_mode;
    struct stat st;
    if (::stat(target.c_str(), &st) == 0) {
        if (S_ISREG(st.st_mode)) {
            // A file that may not be written keeps its content: the rename below would
            // otherwise replace it whatever its own rights.
            if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)
                return std::unexpected(from_errno(errno));
            keep_mode = st.st_mode & 07777;
        }
        // A device or a pipe is written into, never replaced by a plain file.
        else if (!S_ISDIR(st.st_mode)) return write_into(target, bytes);
    }

    remove_stale_temporaries(dir);

    // A fresh name beside the target, so that the rename stays on one file system;
    // locked until the rename, so that no other write takes it for a stale one.
    std::random_device seed;
    std::mt19937_64 rng(seed());
    std::filesystem::path temp;
    int raw = -1;
    for (int attempt = 0; attempt < 100 && raw < 0; ++attempt) {
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, ".%016llx.tmp",
                      static_cast<unsigned long long>(rng()));
        temp = dir / ("." + target.filename().string() + suffix);
        raw = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (raw < 0 && errno != EEXIST) return std::unexpected(from_errno(errno));
        // Another write may have swept it between the creation and the lock.
        if (raw >= 0 && (::flock(raw, LOCK_EX) != 0 || !still_named(raw, temp))) {
            if (still_named(raw, temp)) ::unlink(temp.c_str());
            ::close(raw);
            raw = -1;
        }
    }
    if (raw < 0) return std::unexpected(from_errno(EEXIST));
    Fd fd(raw);

    auto fail = [&](int e) -> std::expected<void, FileError> {
        if (fd.get() >= 0) fd.close();
        ::unlink(temp.c_str());
        return std::unexpected(from_errno(e));
    };

    if (auto w = write_all(fd.get(), bytes); !w) return fail(w.error().os_code);
    if (keep_mode && ::fchmod(fd.get(), *keep_mode) != 0) return fail(errno);
    // On disk before the rename: a crash must not leave an empty file in place.
    if (::fsync(fd.get()) != 0) return fail(errno);
    if (fd.close() != 0) return fail(errno);
    if (::rename(temp.c_str(), target.c_str()) != 0) return fail(errno);

    Fd dirfd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dirfd.get() >= 0) ::fsync(dirfd.get());  // best effort: the rename itself succeeded
    return {};
}

}  // namespace dv
