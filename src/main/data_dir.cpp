/*
 * Builds the database location from the environment: local_app_data_root chooses a root folder,
 * then data_folder_path and database_file_path append fixed components through join_path.
 * Variables are read through an EnvLookup, so a caller can substitute its own values for the
 * process environment.
 */
#include "main/data_dir.hpp"

#include "json/json.hpp"

#include <cstdlib>

namespace dv {
namespace {

bool is_bare_drive(std::string_view p) {
    return p.size() == 2 && p[1] == ':' &&
           ((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z'));
}

}  // namespace

char native_path_separator() {
#ifdef _WIN32
    return '\\';
#else
    return '/';
#endif
}

// E.g. ("C:", "x", '\\') gives C:x, ("C:\a/", "x", '\\') gives C:\a/x and ("", "x", '/') gives x;
// with '/' a trailing backslash does not count as a separator.
std::string join_path(std::string_view path, std::string_view component, char separator) {
    std::string out(path);
    bool needs_separator = !out.empty() && out.back() != separator;
    if (separator == '\\' && needs_separator)
        needs_separator = out.back() != '/' && !is_bare_drive(out);
    if (needs_separator) out.push_back(separator);
    out.append(component);
    return out;
}

std::string data_folder_path(std::string_view root, char separator) {
    return join_path(join_path(root, "Donnevale", separator), "db", separator);
}

std::string database_file_path(std::string_view data_folder, char separator) {
    return join_path(data_folder, "belote.db", separator);
}

EnvLookup process_environment() {
    return [](const char* name) -> std::optional<std::string> {
        const char* v = std::getenv(name);
        if (v == nullptr) return std::nullopt;
        return std::string(v);
    };
}

std::expected<std::string, DataRootError> local_app_data_root(const EnvLookup& env,
                                                              char separator) {
    // A set LOCALAPPDATA that is not valid UTF-8 is an error at once; the XDG and HOME fallbacks
    // are not tried.
    if (auto v = env("LOCALAPPDATA")) {
        if (!json::is_valid_utf8(*v))
            return std::unexpected(
                DataRootError{"environment variable was not valid unicode (LOCALAPPDATA)"});
        return *v;
    }
    // Where LOCALAPPDATA is not part of the platform, the XDG data folder
    // plays its part; a relative XDG_DATA_HOME is to be ignored.
    if (auto v = env("XDG_DATA_HOME");
        v && !v->empty() && v->front() == '/' && json::is_valid_utf8(*v))
        return *v;
    // An unusable XDG_DATA_HOME falls through to here without error; e.g. HOME=/home/u with '/'
    // gives /home/u/.local/share.
    if (auto v = env("HOME"); v && !v->empty() && json::is_valid_utf8(*v))
        return join_path(join_path(*v, ".local", separator), "share", separator);
    return std::unexpected(DataRootError{
        "environment variable not found (LOCALAPPDATA), and neither XDG_DATA_HOME nor HOME "
        "is usable"});
}

}  // namespace dv
