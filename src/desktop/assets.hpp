// The pages embedded in the executable: one Brotli-compressed entry per file
// of the page build, keyed by its path from the pages' root.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace dv::desktop {

struct Asset {
    std::string_view path;          // "/index.html", "/assets/index-3f2a.js"
    std::string_view content_type;  // "text/html; charset=utf-8"
    const unsigned char* data;      // Brotli stream
    std::size_t size;
    std::size_t original_size;
};

// The table the build generated (the page build, or the built-in fallback page).
std::span<const Asset> embedded_assets();

// SHA-256 (Base64) of each inline script of the table's "/index.html", for
// the pages' security policy; computed when the table was generated.
std::span<const std::string_view> embedded_inline_script_hashes();

// The text of each inline script (a script element without src) of a page.
std::vector<std::string_view> inline_scripts(std::string_view html);

// True when the table is the fallback page (the pages were not built).
bool embedded_assets_are_fallback();

// The asset a request path names; the query and fragment are ignored, and a
// path that names no asset gets "/index.html". Null when even that is absent.
const Asset* find_asset(std::span<const Asset> assets, std::string_view request_path);

// The original bytes; nullopt when the stream is damaged or not the recorded size.
std::optional<std::string> decompress(const Asset& asset);

// Content type by file extension (the generator uses the same rule).
std::string_view content_type_for(std::string_view path);

}  // namespace dv::desktop
