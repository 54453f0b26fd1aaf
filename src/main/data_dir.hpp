#pragma once
// Where the database file lives: the local application-data folder, then
// Donnevale/db/belote.db.

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace dv {

// The folder separator of this platform: '\\' on Windows, '/' elsewhere.
char native_path_separator();

// Appends one path component. A separator goes before it unless the path is
// empty or already ends in a separator; in the Windows form ('\\'), a slash
// also counts as a separator and a bare drive ("C:") takes none either.
// Nothing else is normalised.
std::string join_path(std::string_view path, std::string_view component, char separator);

// "<root>/Donnevale/db" and "<root>/Donnevale/db/belote.db".
std::string data_folder_path(std::string_view root, char separator);
std::string database_file_path(std::string_view data_folder, char separator);

// Reads one environment variable; nullopt when it is not set.
using EnvLookup = std::function<std::optional<std::string>(const char* name)>;
EnvLookup process_environment();

// Why no local application-data folder could be found (the description that
// follows the fatal message).
struct DataRootError {
    std::string cause;
};

// The local application-data folder: LOCALAPPDATA as given (an empty value is
// the working directory); when it is not set, XDG_DATA_HOME (absolute), else
// $HOME/.local/share. A value that is not valid UTF-8 is refused.
std::expected<std::string, DataRootError> local_app_data_root(const EnvLookup& env, char separator);

}  // namespace dv
