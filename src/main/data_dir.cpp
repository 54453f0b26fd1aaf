#include "main/data_dir.hpp"

#include <cstdlib>

namespace dv {
namespace {

bool valid_utf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        std::size_t len = 0;
        char32_t cp = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            len = 2;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (i + len > s.size()) return false;
        for (std::size_t k = 1; k < len; ++k) {
            const auto cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
        if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) ||
            (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
            return false;
        i += len;
    }
    return true;
}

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
    if (auto v = env("LOCALAPPDATA")) {
        if (!valid_utf8(*v))
            return std::unexpected(
                DataRootError{"environment variable was not valid unicode (LOCALAPPDATA)"});
        return *v;
    }
    // Where LOCALAPPDATA is not part of the platform, the XDG data folder
    // plays its part; a relative XDG_DATA_HOME is to be ignored.
    if (auto v = env("XDG_DATA_HOME"); v && !v->empty() && v->front() == '/' && valid_utf8(*v))
        return *v;
    if (auto v = env("HOME"); v && !v->empty() && valid_utf8(*v))
        return join_path(join_path(*v, ".local", separator), "share", separator);
    return std::unexpected(DataRootError{
        "environment variable not found (LOCALAPPDATA), and neither XDG_DATA_HOME nor HOME "
        "is usable"});
}

}  // namespace dv
