/*
 * Pure rules of the page bridge: the per-run key and its comparison, the origin test that page
 * addresses are resolved against, the answer envelope, whole-number reading of page numbers,
 * event-name and download-name cleaning, the content policy and a download path that never
 * overwrites. Only make_run_key draws on the system, and unique_download_path asks its exists
 * callback about each name it tries.
 */
#include "desktop/protocol.hpp"

#include "json/json.hpp"
#include "os/file_name.hpp"

#include <algorithm>
#include <cmath>
#include <random>

namespace dv::desktop {

std::string make_run_key() {
    std::random_device rd;  // /dev/urandom on this platform
    static constexpr char digits[] = "0123456789abcdef";
    std::string key;
    key.reserve(32);
    // Four 32-bit draws give eight hex digits each, lowest nibble first: 0x1234abcd adds
    // "dcba4321", so the key is always 32 characters.
    for (int i = 0; i < 4; ++i) {
        std::uint32_t v = rd();
        for (int j = 0; j < 8; ++j) {
            key += digits[v & 0xF];
            v >>= 4;
        }
    }
    return key;
}

bool key_matches(std::string_view expected, std::string_view given) {
    // A length mismatch returns at once; for equal lengths every byte is XORed into diff with no
    // early exit, so the time does not depend on where the first difference lies.
    if (expected.empty() || expected.size() != given.size()) return false;
    unsigned char diff = 0;
    for (std::size_t i = 0; i < expected.size(); ++i)
        diff |= static_cast<unsigned char>(expected[i] ^ given[i]);
    return diff == 0;
}

bool is_app_origin(std::string_view uri) {
    if (!uri.starts_with(app_origin)) return false;
    std::string_view rest = uri.substr(app_origin.size());
    return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

std::optional<std::string> resolve_page_address(std::string_view address) {
    if (address.empty()) return std::string(app_origin) + "/";
    if (address.front() == '/' && !address.starts_with("//"))
        return std::string(app_origin) + std::string(address);
    if (is_app_origin(address)) return std::string(address);
    return std::nullopt;
}

std::string json_quote(std::string_view text) {
    std::string out;
    json::append_compact_string(out, text);
    return out;
}

std::string answer_json(std::int64_t id, bool ok, std::string_view value_json) {
    std::string out =
        "{\"id\":" + std::to_string(id) + ",\"ok\":" + (ok ? "true" : "false") + ",\"value\":";
    // value_json goes in unchecked, so it must already be JSON; empty stands for null, so
    // answer_json(7, true, "") gives {"id":7,"ok":true,"value":null}.
    out += value_json.empty() ? std::string_view("null") : value_json;
    out += '}';
    return out;
}

bool is_framework_operation(std::string_view cmd) {
    return cmd.starts_with("plugin:");
}

std::optional<std::int64_t> whole_number(double value, std::int64_t lowest, std::int64_t highest) {
    if (!std::isfinite(value)) return std::nullopt;
    // std::round sends halves away from zero: 2.5 gives 3 and -2.5 gives -3; 1e300 is stopped by
    // the bound below.
    const double rounded = std::round(value);
    // Beyond ±2^63 not even the comparison below could be made in integers.
    if (rounded < -0x1p63 || rounded >= 0x1p63) return std::nullopt;
    const auto n = static_cast<std::int64_t>(rounded);
    if (n < lowest || n > highest) return std::nullopt;
    return n;
}

bool valid_event_name(std::string_view name) {
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '-' || c == '/' || c == ':' || c == '_';
    });
}

std::string safe_download_name(std::string_view suggested) {
    auto slash = suggested.find_last_of("/\\");
    // Only the part after the last '/' or '\' is kept; then bytes below 0x20 and 0x7F are dropped,
    // while UTF-8 bytes from 0x80 up stay.
    if (slash != std::string_view::npos) suggested = suggested.substr(slash + 1);
    std::string name;
    for (unsigned char c : suggested)
        if (c >= 0x20 && c != 0x7F) name += static_cast<char>(c);
    auto first = name.find_first_not_of(' ');
    name = first == std::string::npos ? std::string() : name.substr(first);
    while (!name.empty() && (name.back() == ' ' || name.back() == '.')) name.pop_back();
    if (name.empty()) name = "telechargement";
    return name;
}

std::string page_content_policy(std::span<const std::string_view> script_hashes) {
    // The score sheet's layout engine is WebAssembly from the bundle: compiling it is allowed,
    // eval of text is not.
    std::string scripts = "'self' 'wasm-unsafe-eval'";
    // Each hash becomes its own source: one hash "abc" gives script-src 'self' 'wasm-unsafe-eval'
    // 'sha256-abc'.
    for (std::string_view h : script_hashes) scripts += " 'sha256-" + std::string(h) + "'";
    return "default-src 'none'; script-src " + scripts +
           "; style-src 'self' 'unsafe-inline'; style-src-attr 'none'; img-src 'self' data: blob:; "
           "font-src 'self' data:; "
           "connect-src 'self' blob:; frame-src 'none'; child-src 'none'; worker-src 'none'; "
           "object-src 'none'; "
           "base-uri 'none'; form-action 'none'; frame-ancestors 'none'";
}

namespace {

// stem + tail within a file name's length: the stem is shortened at a character, and
// loses the spaces the cut leaves at its end.
std::string fitted_name(std::string_view stem, std::string_view tail) {
    if (stem.size() + tail.size() <= os::name_max) return std::string(stem) + std::string(tail);
    // The stem gets only the room the tail leaves, so the number and the extension are never cut.
    std::string_view cut = os::cut_at_character(stem, os::name_max - tail.size());
    while (!cut.empty() && cut.back() == ' ') cut.remove_suffix(1);
    return std::string(cut) + std::string(tail);
}

}  // namespace

std::string unique_download_path(std::string_view folder, std::string_view name,
                                 const std::function<bool(const std::string&)>& exists) {
    std::string base(folder);
    if (!base.empty() && base.back() != '/') base += '/';
    std::string_view stem = name, ext;
    auto dot = name.rfind('.');
    // An "extension" that leaves no room for a name is part of the name.
    if (dot != std::string_view::npos && dot > 0 && name.size() - dot < os::name_max / 2) {
        stem = name.substr(0, dot);
        ext = name.substr(dot);
    }
    std::string candidate = base + fitted_name(stem, ext);
    // Numbering starts at 2 and asks exists each time: with "score.pdf" and "score (2).pdf" taken,
    // "score (3).pdf" is returned.
    for (int n = 2; exists(candidate); ++n)
        candidate = base + fitted_name(stem, " (" + std::to_string(n) + ")" + std::string(ext));
    return candidate;
}

}  // namespace dv::desktop
