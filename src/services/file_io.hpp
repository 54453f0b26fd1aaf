#pragma once
// Whole-file reading and writing for the file commands (participant lists,
// tournament archives). Failures carry the operating system's text in the
// form "No such file or directory (os error 2)".

#include <expected>
#include <string>
#include <string_view>

namespace dv {

struct FileError {
    int os_code = 0;      // errno; 0 when the bytes are not UTF-8 text
    std::string message;  // e.g. "Permission denied (os error 13)"
};

// The system's text for an error number followed by " (os error N)".
std::string os_error_text(int errnum);

inline constexpr std::string_view kNotUtf8Message = "stream did not contain valid UTF-8";

// Reads the whole file at `path`; bytes that are not UTF-8 text are refused
// with kNotUtf8Message. A byte-order mark is kept (callers decide).
std::expected<std::string, FileError> read_utf8_file(const std::string& path);

// Writes `bytes` as the whole content of `path`: they go to a new file beside
// it, which then replaces `path` in one rename. A failed write leaves `path`
// as it was and no temporary file behind. A file that may not be written is
// refused (EACCES), as opening it for writing would be. An existing file's permission bits
// are kept; a symbolic link is followed, so the file it names is replaced;
// a device or a pipe already at `path` is written into, not replaced.
std::expected<void, FileError> write_file_replacing(const std::string& path,
                                                    std::string_view bytes);

}  // namespace dv
