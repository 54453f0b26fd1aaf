#pragma once
// Whole-file reading and writing for the file commands (participant lists,
// tournament archives). Failures carry the operating system's text in the
// form "Fichier ou dossier introuvable (os error 2)".

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "json/json.hpp"

namespace dv {

struct FileError {
    int os_code = 0;      // errno; 0 when the bytes are not UTF-8 text
    std::string message;  // e.g. "Permission refusée (os error 13)"
};

inline constexpr std::string_view kNotUtf8Message = json::invalid_utf8_message;
// A path is passed to the system as a C string, which would end at a NUL: such a
// path names another file than the one asked for.
inline constexpr std::string_view kNulInPathMessage = "Le chemin contient un caractère nul";
inline constexpr std::string_view kNotAFileMessage = "Ce chemin ne désigne pas un fichier";
inline constexpr std::string_view kTooLargeMessage = "Fichier trop volumineux (plus de 256 Mio)";
// Far above any participant list or tournament archive.
inline constexpr std::uint64_t kMaxReadSize = std::uint64_t{256} << 20;

// Reads the whole file at `path`; bytes that are not UTF-8 text are refused
// with kNotUtf8Message. Only a regular file of at most kMaxReadSize bytes is read
// (a device would never end, a pipe could block for ever); a folder gives the
// system's text. A byte-order mark is kept (callers decide).
std::expected<std::string, FileError> read_utf8_file(const std::string& path);

// Writes `bytes` as the whole content of `path`: they go to a new file in its
// folder that has no name until it is complete and on disk, and then replaces
// `path` in one step. A failed or killed write leaves `path` whole, old or new.
// A failed write leaves no file beside it. A killed one leaves none either,
// except when killed between the naming and the replacing of an existing
// `path` (two system calls: Linux cannot replace a name by an unnamed file),
// which leaves the complete new content under its hidden temporary name.
// Where the file system has no unnamed files, a named temporary stands in
// while writing, and a kill leaves it as it was.
// No other file of the folder is touched. A file that may not be written is
// refused (EACCES), as opening it for writing would be. An existing file that may
// be written where no new file may be made beside it or take its name (a folder
// read-only for this account, a sticky folder and another's file) is emptied,
// written in place and flushed to disk: such a write is not atomic, and one that
// fails or is killed part way leaves the file cut short. An existing file's
// permission bits are kept; a symbolic link is followed, so the file it names
// is replaced; a device already at `path` is written into, not replaced; a pipe or
// a socket is refused at once with kNotAFileMessage, nothing written.
std::expected<void, FileError> write_file_replacing(const std::string& path,
                                                    std::string_view bytes);

}  // namespace dv
