/*
 * Serves the embedded page table. find_asset picks the entry a request path names, falling back to
 * the index page, and decompress restores that entry's bytes from its Brotli stream, or nothing
 * when they do not match the recorded size. inline_scripts pulls the text of each inline script
 * out of an HTML page, and content_type_for maps a file extension to a content type.
 */
#include "desktop/assets.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

namespace dv::desktop {

const Asset* find_asset(std::span<const Asset> assets, std::string_view request_path) {
    // The query and fragment are cut at the first '?' or '#': "/app.js?v=2" becomes "/app.js", and
    // "?x" becomes empty and then "/".
    std::string_view path = request_path.substr(0, request_path.find_first_of("?#"));
    if (path.empty()) path = "/";
    auto by_path = [&](std::string_view p) -> const Asset* {
        auto it =
            std::find_if(assets.begin(), assets.end(), [&](const Asset& a) { return a.path == p; });
        return it == assets.end() ? nullptr : &*it;
    };
    // "/" is never looked up itself; it always falls through to the index page.
    if (path != "/") {
        if (const Asset* a = by_path(path)) return a;
    }
    return by_path("/index.html");
}

std::optional<std::string> decompress(const Asset& asset) {
    // The buffer is sized to the recorded size; decoded goes in as that capacity and comes back as
    // the number of bytes written.
    std::string out(asset.original_size, '\0');
    std::size_t decoded = out.size();
    auto* dst = reinterpret_cast<std::uint8_t*>(out.data());
    if (BrotliDecoderDecompress(asset.size, asset.data, &decoded, dst) !=
        BROTLI_DECODER_RESULT_SUCCESS)
        return std::nullopt;
    // A stream that decodes to fewer bytes than recorded is refused as well.
    if (decoded != asset.original_size) return std::nullopt;
    return out;
}

std::vector<std::string_view> inline_scripts(std::string_view html) {
    auto lower = [](std::string_view s) {
        std::string out(s);
        for (char& c : out) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
        return out;
    };
    // The lowered copy has the same length as html, so offsets found in text also index html. The
    // returned views point into the caller's html, not into this copy.
    const std::string text = lower(html);
    std::vector<std::string_view> out;
    std::size_t at = 0;
    while ((at = text.find("<script", at)) != std::string::npos) {
        std::size_t tag_end = text.find('>', at);
        if (tag_end == std::string::npos) break;
        std::string_view tag = std::string_view(text).substr(at, tag_end - at);
        std::size_t close = text.find("</script", tag_end);
        if (close == std::string::npos) break;
        bool has_src = false;
        for (std::size_t p = tag.find("src"); p != std::string_view::npos;
             p = tag.find("src", p + 1))
            has_src =
                has_src || (std::string_view(" \t\n\r").find(tag[p - 1]) != std::string_view::npos);
        if (!has_src) out.push_back(html.substr(tag_end + 1, close - tag_end - 1));
        // The search resumes at the closing tag, so a "<script" inside a script's text is not
        // taken as a new tag.
        at = close;
    }
    return out;
}

std::string_view content_type_for(std::string_view path) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 17> types{{
        {".html", "text/html; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"},
        {".mjs", "text/javascript; charset=utf-8"},
        {".css", "text/css; charset=utf-8"},
        {".json", "application/json"},
        {".svg", "image/svg+xml"},
        {".png", "image/png"},
        {".jpg", "image/jpeg"},
        {".jpeg", "image/jpeg"},
        {".gif", "image/gif"},
        {".webp", "image/webp"},
        {".ico", "image/x-icon"},
        {".woff", "font/woff"},
        {".woff2", "font/woff2"},
        {".ttf", "font/ttf"},
        {".txt", "text/plain; charset=utf-8"},
        {".wasm", "application/wasm"},
    }};
    auto slash = path.rfind('/');
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    auto dot = name.rfind('.');
    // Only the last path segment is searched for a dot, so "/v1.2/LICENSE" has no extension and
    // gets the generic type.
    if (dot == std::string_view::npos) return "application/octet-stream";
    // Only the part after the last dot is compared, lowered first: "app.min.JS" gives ".js", while
    // "a.tar.gz" finds nothing in the table.
    std::string ext(name.substr(dot));
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    });
    for (const auto& [e, type] : types)
        if (e == ext) return type;
    return "application/octet-stream";
}

}  // namespace dv::desktop
