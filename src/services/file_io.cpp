#include "services/file_io.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <random>

#include "json/json.hpp"
#include "os/error_text.hpp"
#include "os/fd.hpp"
#include "os/file_name.hpp"

namespace dv {

namespace {

FileError from_errno(int e) {
    return FileError{e, os::error_text(e)};
}

FileError not_a_file() {
    return FileError{EINVAL, std::string(kNotAFileMessage)};
}

// A pipe or a socket would make the command wait for a peer that may never come.
bool is_stream(mode_t mode) {
    return S_ISFIFO(mode) || S_ISSOCK(mode);
}

std::expected<void, FileError> check_path(const std::string& path) {
    if (path.find('\0') != std::string::npos)
        return std::unexpected(FileError{EINVAL, std::string(kNulInPathMessage)});
    return {};
}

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

// Writes into the file already at `target`: a device as it is; a regular file is
// emptied first and on disk before the answer, and is not followed where a link
// took its place.
std::expected<void, FileError> write_into(const std::filesystem::path& target,
                                          std::string_view bytes, bool regular) {
    // Non-blocking, so that what took the device's place meanwhile cannot hold the open.
    os::UniqueFd fd(::open(
        target.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | (regular ? O_NOFOLLOW : 0)));
    if (fd.get() < 0) return std::unexpected(from_errno(errno));
    struct stat st;
    if (::fstat(fd.get(), &st) != 0) return std::unexpected(from_errno(errno));
    if (is_stream(st.st_mode) || (regular && !S_ISREG(st.st_mode)))
        return std::unexpected(not_a_file());
    const int flags = ::fcntl(fd.get(), F_GETFL);
    if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0)
        return std::unexpected(from_errno(errno));
    if (regular && ::ftruncate(fd.get(), 0) != 0) return std::unexpected(from_errno(errno));
    if (auto w = write_all(fd.get(), bytes); !w) return w;
    if (regular && ::fsync(fd.get()) != 0) return std::unexpected(from_errno(errno));
    if (fd.close() != 0) return std::unexpected(from_errno(errno));
    return {};
}

// The folder's rights forbid a new file beside the target, or its replacing (a
// sticky folder keeps another's file).
bool refused_by_folder(int e) {
    return e == EACCES || e == EPERM;
}

// A fresh name beside the target, "." + its name + ".<16 hexadecimal digits>.tmp",
// given by `make` (which fails with EEXIST when the name is taken). A name too long to
// take that much more is shortened: the temporary stays in the target's folder, so
// that the rename is one step.
template <class Make>
std::expected<std::filesystem::path, FileError> fresh_name(const std::filesystem::path& target,
                                                           Make make) {
    std::random_device seed;
    std::mt19937_64 rng(seed());
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, ".%016llx.tmp",
                      static_cast<unsigned long long>(rng()));
        const std::string stem = target.filename().string();
        std::filesystem::path name =
            target.parent_path() /
            ("." + std::string(os::cut_at_character(stem, os::name_max - 1 - std::strlen(suffix))) +
             suffix);
        if (make(name)) return name;
        if (errno != EEXIST) return std::unexpected(from_errno(errno));
    }
    return std::unexpected(from_errno(EEXIST));
}

// The new content while it is written: a file without a name where the file
// system allows one (a kill while writing then leaves nothing behind), else a
// named temporary.
struct Pending {
    int fd = -1;
    std::optional<std::filesystem::path> named;
};

std::expected<Pending, FileError> open_pending(const std::filesystem::path& target) {
    const std::filesystem::path dir = target.parent_path();
    const int fd = ::open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd >= 0) return Pending{fd, std::nullopt};
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
        return std::unexpected(from_errno(errno));
    int named_fd = -1;
    auto name = fresh_name(target, [&](const std::filesystem::path& p) {
        named_fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        return named_fd >= 0;
    });
    if (!name) return std::unexpected(name.error());
    return Pending{named_fd, std::move(*name)};
}

// Gives the finished content its name at `target`, in one step for whoever looks:
// a link where no file stands yet, else a link under a fresh name that a rename
// then puts in the target's place.
std::expected<void, FileError> publish(const Pending& pending,
                                       const std::filesystem::path& target) {
    std::optional<std::filesystem::path> temp = pending.named;
    if (!temp) {
        const std::string self = "/proc/self/fd/" + std::to_string(pending.fd);
        const auto link = [&](const std::filesystem::path& p) {
            return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, p.c_str(), AT_SYMLINK_FOLLOW) == 0;
        };
        if (link(target)) return {};
        if (errno != EEXIST) return std::unexpected(from_errno(errno));
        auto name = fresh_name(target, link);
        if (!name) return std::unexpected(name.error());
        temp = std::move(*name);
    }
    if (::rename(temp->c_str(), target.c_str()) != 0) {
        const int e = errno;
        ::unlink(temp->c_str());
        return std::unexpected(from_errno(e));
    }
    return {};
}

}  // namespace

std::expected<std::string, FileError> read_utf8_file(const std::string& path) {
    if (auto ok = check_path(path); !ok) return std::unexpected(ok.error());
    // Non-blocking, so that opening a pipe without a writer does not wait for one.
    os::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (fd.get() < 0) return std::unexpected(from_errno(errno));
    struct stat st;
    if (::fstat(fd.get(), &st) != 0) return std::unexpected(from_errno(errno));
    if (S_ISDIR(st.st_mode)) return std::unexpected(from_errno(EISDIR));
    if (!S_ISREG(st.st_mode)) return std::unexpected(not_a_file());
    const auto too_large = [] {
        return std::unexpected(FileError{EFBIG, std::string(kTooLargeMessage)});
    };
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
    if (!json::is_valid_utf8(bytes))
        return std::unexpected(FileError{0, std::string(kNotUtf8Message)});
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
        } else if (is_stream(st.st_mode))
            return std::unexpected(not_a_file());
        // A device is written into, never replaced by a plain file.
        else if (!S_ISDIR(st.st_mode))
            return write_into(target, bytes, false);
    }

    // A file that may be written in a folder that may not: written in place.
    const auto in_place = [&](int e) { return keep_mode && refused_by_folder(e); };
    auto pending = open_pending(dir / target.filename());
    if (!pending) {
        if (in_place(pending.error().os_code)) return write_into(target, bytes, true);
        return std::unexpected(pending.error());
    }
    os::UniqueFd fd(pending->fd);
    auto fail = [&](int e) -> std::expected<void, FileError> {
        if (pending->named) ::unlink(pending->named->c_str());
        return std::unexpected(from_errno(e));
    };

    if (auto w = write_all(fd.get(), bytes); !w) return fail(w.error().os_code);
    if (keep_mode && ::fchmod(fd.get(), *keep_mode) != 0) return fail(errno);
    // On disk before it takes the name: a crash must not leave an empty file in place.
    if (::fsync(fd.get()) != 0) return fail(errno);
    if (auto named = publish(*pending, dir / target.filename()); !named) {
        const int e = named.error().os_code;
        auto failed = fail(e);  // the temporary goes either way
        return in_place(e) ? write_into(target, bytes, true) : failed;
    }

    os::UniqueFd dirfd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dirfd.get() >= 0) ::fsync(dirfd.get());  // best effort: the rename itself succeeded
    return {};
}

}  // namespace dv
