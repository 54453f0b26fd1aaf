// The pure rules of the page bridge: the per-run key, the app origin, the
// answer form, event names and the download file names.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace dv::desktop {

inline constexpr std::string_view app_origin = "app://localhost";

// 32 hexadecimal digits from the system's random source, new at every start.
std::string make_run_key();

// Constant-time comparison; an empty expected key never matches.
bool key_matches(std::string_view expected, std::string_view given);

// True for "app://localhost" and every address under it.
bool is_app_origin(std::string_view uri);

// A window address: a path ("/", "/splash", "/?concoursId=3") becomes an
// address of the app origin; an address of the app origin is kept; any other
// is refused (nullopt).
std::optional<std::string> resolve_page_address(std::string_view address);

// Quoted and escaped JSON string.
std::string json_quote(std::string_view text);

// The answer handed to a page: {"id":N,"ok":bool,"value":<value_json>}.
std::string answer_json(std::int64_t id, bool ok, std::string_view value_json);

// Framework operations are named "plugin:<area>|<op>".
bool is_framework_operation(std::string_view cmd);

// The largest whole number a page's script counts exactly: 2^53 - 1.
inline constexpr std::int64_t max_page_integer = (std::int64_t{1} << 53) - 1;

// A number from a page's message as a whole number within [lowest, highest], rounded
// to the nearest; none when it is not finite or lies outside, where a cast would be
// undefined.
std::optional<std::int64_t> whole_number(double value, std::int64_t lowest, std::int64_t highest);

// Letters, digits, '-', '/', ':' and '_'; not empty.
bool valid_event_name(std::string_view name);

// A page's suggested download name reduced to one file name: folders and
// control characters dropped, never empty, never "." or "..".
std::string safe_download_name(std::string_view suggested);

// The pages' Content-Security-Policy: scripts from the app origin and the
// inline scripts of these SHA-256 hashes (Base64), styles from the app origin
// and the style elements the component kit and the toasts write, images and
// fonts of the app origin or written by the pages (data:, blob:), no frame,
// no object, no worker and no other origin.
std::string page_content_policy(std::span<const std::string_view> script_hashes);

// folder/name, or "name (2).ext", "name (3).ext"… when taken: nothing is overwritten. A
// name longer than a file name may be is shortened at a character, before " (n)" and
// its extension.
std::string unique_download_path(std::string_view folder, std::string_view name,
                                 const std::function<bool(const std::string&)>& exists);

}  // namespace dv::desktop
