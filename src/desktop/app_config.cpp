/*
 * Builds the fixed configuration the executable runs with, along with three helpers: reading
 * "#rrggbb" or "#rrggbbaa" colours, capping a minimum window size to a screen area, and drawing
 * the application icon pixel by pixel. build_app_config fills the identity and checks its version,
 * adds the splash window, and derives the permission table from the capabilities. It then attaches
 * the embedded assets, the updater settings, the icon and the page languages. A step that fails
 * returns its error, so no partial configuration is ever returned.
 */
#include "desktop/app_config.hpp"

#include "desktop/protocol.hpp"
#include "updater/semver.hpp"
#include "updater/updater.hpp"

#include <algorithm>
#include <cmath>

namespace dv::desktop {

std::optional<Rgba> parse_hex_colour(std::string_view text) {
    // Only the two lengths after a leading '#' are accepted; "#fff" or a bare "102030" is refused.
    if (!text.starts_with('#') || (text.size() != 7 && text.size() != 9)) return std::nullopt;
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    // Alpha starts opaque, so a seven-character text, which fills only three components, yields
    // alpha 255.
    std::uint8_t v[4] = {0, 0, 0, 255};
    // The bound walks every hex pair after '#': for 7 characters i takes 0, 1, 2 (1, 3, 5 < 7),
    // for 9 characters also 3. "#102030" gives 16, 32, 48, 255.
    for (std::size_t i = 0; i * 2 + 1 < text.size(); ++i) {
        int hi = hex(text[1 + i * 2]), lo = hex(text[2 + i * 2]);
        if (hi < 0 || lo < 0) return std::nullopt;
        v[i] = static_cast<std::uint8_t>(hi * 16 + lo);
    }
    return Rgba{v[0], v[1], v[2], v[3]};
}

Size fit_minimum_size(Size minimum, std::optional<LogicalArea> area) {
    // A missing area, or one under one unit wide or high, leaves the minimum as it is; otherwise
    // each side is capped on its own, so 800×600 in a 1024×500 area gives 800×500.
    if (!area || area->width < 1 || area->height < 1) return minimum;
    return {std::min(minimum.width, area->width), std::min(minimum.height, area->height)};
}

Icon draw_app_icon() {
    constexpr int n = 256;
    Icon icon{n, n, std::vector<std::uint8_t>(static_cast<std::size_t>(n) * n * 4, 0)};
    // Coverage of a rounded rectangle at a pixel centre, softened over one pixel.
    auto rounded = [](double x, double y, double x0, double y0, double x1, double y1, double r) {
        // Clamping to the rectangle's core inset by r makes d the signed distance to the rounded
        // edge. Coverage 0.5 − d is 1 from half a pixel inside and 0 from half a pixel outside.
        double cx = std::clamp(x, x0 + r, x1 - r), cy = std::clamp(y, y0 + r, y1 - r);
        double d = std::hypot(x - cx, y - cy) - r;
        return std::clamp(0.5 - d, 0.0, 1.0);
    };
    auto blend = [&](int px, int py, double alpha, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
        if (alpha <= 0) return;
        std::uint8_t* p = &icon.rgba[(static_cast<std::size_t>(py) * n + px) * 4];
        // Source-over blending with straight alpha: the new alpha is alpha + a0·(1 − alpha), and
        // each colour is weighted the same way and divided by it. The early return keeps a above
        // zero for that division.
        double a0 = p[3] / 255.0, a = alpha + a0 * (1 - alpha);
        auto mix = [&](std::uint8_t c0, std::uint8_t c) {
            return static_cast<std::uint8_t>(std::lround((c * alpha + c0 * a0 * (1 - alpha)) / a));
        };
        p[0] = mix(p[0], r);
        p[1] = mix(p[1], g);
        p[2] = mix(p[2], b);
        p[3] = static_cast<std::uint8_t>(std::lround(a * 255));
    };
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            double fx = x + 0.5, fy = y + 0.5;
            // Each pixel is painted in layers (tile, card, club), each blended over what the
            // earlier ones left.
            blend(x, y, rounded(fx, fy, 8, 8, 248, 248, 48), 0x16, 0xa3, 0x4a);    // green tile
            blend(x, y, rounded(fx, fy, 70, 44, 186, 212, 14), 0xff, 0xff, 0xff);  // the card
            // A club: three leaves and a stem, in the tile's green.
            double leaf = 0;
            // Each leaf is a disc of radius 22 with the same one-pixel soft edge. Taking the
            // maximum keeps overlaps at the strongest coverage instead of adding them up.
            for (auto [cx, cy] : {std::pair{128.0, 100.0}, {103.0, 138.0}, {153.0, 138.0}})
                leaf =
                    std::max(leaf, std::clamp(0.5 - (std::hypot(fx - cx, fy - cy) - 22), 0.0, 1.0));
            // The stem joins the leaves before the single blend, so where they overlap the colour
            // is not laid down twice.
            leaf = std::max(leaf, rounded(fx, fy, 121, 120, 135, 178, 3));
            blend(x, y, leaf, 0x16, 0xa3, 0x4a);
        }
    }
    return icon;
}

std::expected<AppConfig, std::string> build_app_config() {
    AppConfig config;
    config.identity = Identity{
        .product_name = "Donnevale",
        .version = std::string(updater::app_version),
        .identifier = "fr.donnevale.concours",
        .package_name = "donnevale",
        .authors = "Quelvane",
        .description = "Logiciel de gestion de concours de belote",
    };
    // The version must parse as a plain release; any pre-release or build part makes the whole
    // configuration fail.
    auto version = updater::parse_semver(config.identity.version);
    if (!version || !version->pre_release.empty() || !version->build.empty())
        return std::unexpected("invalid version `" + config.identity.version + "`");

    WindowOptions splash;
    splash.label = "splash";
    splash.url = "/splash";
    splash.width = 520;
    splash.height = 360;
    splash.center = true;
    splash.resizable = false;
    splash.decorations = false;
    splash.background = Rgba{0x16, 0xa3, 0x4a, 0xff};
    // The splash window is marked for creation at start.
    config.windows.push_back({splash, true});

    config.capabilities.push_back(main_capability());
    // The table is derived only after the capability is added, and its error is passed on
    // unchanged.
    auto table = derive_permission_table(config.capabilities);
    if (!table) return std::unexpected(table.error());
    config.permissions = std::move(*table);

    config.assets = embedded_assets();
    // The JSON is assembled by hand, so both values go through json_quote.
    config.updater_settings_json = "{\"endpoints\":[" + json_quote(updater::product_endpoint) +
                                   "],\"pubkey\":" + json_quote(updater::product_public_key) + "}";
    config.default_icon = draw_app_icon();
    config.page_languages = {"fr-FR", "fr"};
    return config;
}

}  // namespace dv::desktop
