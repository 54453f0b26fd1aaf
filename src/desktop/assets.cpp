#include "desktop/assets.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

namespace dv::desktop {

const Asset* find_asset(std::span<const Asset> assets, std::string_view request_path) {
    std::string_view path = request_path.substr(0, request_path.find_first_of("?#"));
    if (path.empty()) path = "/";
    auto by_path = [&](std::string_view p) -> const Asset* {
        auto it = std::find_if(assets.begin(), assets.end(),
                               [&](const Asset& a) { return a.path == p; });
        return it == assets.end() ? nullptr : &*it;
    };
    if (path != "/") {
        if (const Asset* a = by_path(path)) return a;
    }
    return by_path("/index.html");
}

std::optional<std::string> decompress(const Asset& asset) {
    std::string out(asset.original_size, '\0');
    std::size_t decoded = out.size();
    auto* dst = reinterpret_cast<std::uint8_t*>(out.data());
    if (BrotliDecoderDecompress(asset.size, asset.data, &decoded, dst) != BROTLI_DECODER_RESULT_SUCCESS)
        return std::nullopt;
    if (decoded != asset.original_size) return std::nullopt;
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
    if (dot == std::string_view::npos) return "application/octet-stream";
    std::string ext(name.substr(dot));
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    for (const auto& [e, type] : types)
        if (e == ext) return type;
    return "application/octet-stream";
}

}  // namespace dv::desktop
