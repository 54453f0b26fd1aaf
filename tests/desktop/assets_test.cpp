/*
 * Tests the embedded web assets: lookup by request path with a fallback to the entry document,
 * Brotli decompression checked against the recorded original size, and content types by extension,
 * both on a small table built here and on the generated embedded table. compress() and Fixture
 * build a two-entry table from compressed text, so that lookup and decompression can be checked
 * without the generated data. The remaining tests check the fixed application configuration, the
 * drawn 256×256 icon and the parsing of hex colours.
 */
#include "desktop/assets.hpp"
#include "desktop/app_config.hpp"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace dv::desktop {
namespace {

// Compresses with quality 5 in text mode; failure is recorded as a test failure, not thrown.
std::string compress(const std::string& text) {
    // Starts from the encoder's worst-case bound plus some slack, so the output always fits.
    std::size_t size = BrotliEncoderMaxCompressedSize(text.size()) + 16;
    std::string out(size, '\0');
    // On success the encoder writes the actual compressed length back into `size`.
    EXPECT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, text.size(),
                                      reinterpret_cast<const std::uint8_t*>(text.data()), &size,
                                      reinterpret_cast<std::uint8_t*>(out.data())));
    // Trims the buffer to the compressed length.
    out.resize(size);
    return out;
}

// The Asset entries point into the `index` and `script` strings of this object, so the table is
// valid only while the Fixture lives, and a copied Fixture would still point into the original.
struct Fixture {
    // Members are built in declaration order, so both compressed strings exist before the
    // constructor takes pointers into them.
    std::string index = compress("<!doctype html><title>x</title>");
    std::string script = compress("console.log(1)");
    std::vector<Asset> table;
    Fixture() {
        // The last field is the original size: "<!doctype html><title>x</title>" has 31 characters
        // and "console.log(1)" has 14.
        table.push_back({"/index.html", "text/html; charset=utf-8",
                         reinterpret_cast<const unsigned char*>(index.data()), index.size(), 31});
        table.push_back({"/assets/index-abc.js", "text/javascript; charset=utf-8",
                         reinterpret_cast<const unsigned char*>(script.data()), script.size(), 14});
    }
};

// Known paths return their own entry; every other path falls back to "/index.html".
TEST(Assets, LookupFallsBackToTheEntryDocument) {
    Fixture f;
    struct Case {
        const char* path;
        const char* expected;
    };
    // A query string is ignored for lookup, and the empty path, "/", unknown paths and a "/../"
    // climb all resolve to the entry document.
    const Case cases[] = {
        {"/assets/index-abc.js", "/assets/index-abc.js"},
        {"/assets/index-abc.js?v=2", "/assets/index-abc.js"},
        {"/index.html", "/index.html"},
        {"/", "/index.html"},
        {"", "/index.html"},
        {"/splash", "/index.html"},
        {"/?concoursId=4", "/index.html"},
        {"/assets/missing.css", "/index.html"},
        {"/../index.html", "/index.html"},
    };
    // ASSERT_NE stops the loop at the first null result instead of dereferencing it.
    for (const Case& c : cases) {
        const Asset* a = find_asset(f.table, c.path);
        ASSERT_NE(a, nullptr) << c.path;
        EXPECT_EQ(a->path, c.expected) << c.path;
    }
    // Copies the table without its first entry, the index, so the fallback has nothing to return
    // and the result is null.
    std::vector<Asset> no_index(f.table.begin() + 1, f.table.end());
    EXPECT_EQ(find_asset(no_index, "/splash"), nullptr);
}

// The decompressed text must match the recorded original size exactly.
TEST(Assets, DecompressionChecksTheRecordedSize) {
    Fixture f;
    EXPECT_EQ(decompress(f.table[1]), "console.log(1)");
    Asset wrong_size = f.table[1];
    // The data is intact but the recorded size is one too small (13 instead of 14), and that alone
    // makes decompression fail.
    wrong_size.original_size = 13;
    EXPECT_EQ(decompress(wrong_size), std::nullopt);
    Asset damaged = f.table[1];
    // Only the first 3 compressed bytes are kept, so the stream is truncated and decompression
    // yields nullopt.
    damaged.size = 3;
    EXPECT_EQ(decompress(damaged), std::nullopt);
}

// The type comes from the extension of the last path segment, compared without regard to case.
TEST(Assets, ContentTypesByExtension) {
    EXPECT_EQ(content_type_for("/index.html"), "text/html; charset=utf-8");
    EXPECT_EQ(content_type_for("/assets/index-D5sz.js"), "text/javascript; charset=utf-8");
    EXPECT_EQ(content_type_for("/assets/index-D5sz.css"), "text/css; charset=utf-8");
    EXPECT_EQ(content_type_for("/belote.svg"), "image/svg+xml");
    // ".PNG" in upper case still maps to image/png.
    EXPECT_EQ(content_type_for("/assets/logo_noir-x.PNG"), "image/png");
    EXPECT_EQ(content_type_for("/assets/fond-ecran-salle-x.jpg"), "image/jpeg");
    // No extension gives the generic binary type.
    EXPECT_EQ(content_type_for("/LICENSE"), "application/octet-stream");
    // The dot is in a folder name, not in the last segment, so there is no extension.
    EXPECT_EQ(content_type_for("/a.b/c"), "application/octet-stream");
}

// Holds for whichever table the build embedded: the fallback or the real page build.
TEST(Assets, EmbeddedTableServesEveryEntry) {
    auto table = embedded_assets();
    ASSERT_FALSE(table.empty());
    // The embedded table has an entry document too, which the fallback returns.
    const Asset* index = find_asset(table, "/splash");
    ASSERT_NE(index, nullptr);
    EXPECT_EQ(index->path, "/index.html");
    // Every entry must decompress to its recorded size, and its stored type must match what
    // content_type_for gives for its path.
    for (const Asset& a : table) {
        auto body = decompress(a);
        ASSERT_TRUE(body.has_value()) << a.path;
        EXPECT_EQ(a.content_type, content_type_for(a.path)) << a.path;
    }
    // Only the real page build is checked for its file layout; the fallback table is not.
    if (!embedded_assets_are_fallback()) {
        // The page build: one module script and one style sheet under /assets/.
        int scripts = 0, sheets = 0;
        // Counts hashed entry bundles under /assets/index-, one .js and one .css.
        for (const Asset& a : table) {
            if (a.path.starts_with("/assets/index-") && a.path.ends_with(".js")) ++scripts;
            if (a.path.starts_with("/assets/index-") && a.path.ends_with(".css")) ++sheets;
        }
        EXPECT_EQ(scripts, 1);
        EXPECT_EQ(sheets, 1);
    }
}

// The configuration the application is built from: identity, one start window, one capability, the
// permission table, updater settings and the default icon.
TEST(AppConfig, FixedValues) {
    auto config = build_app_config();
    ASSERT_TRUE(config.has_value()) << config.error();
    EXPECT_EQ(config->identity.product_name, "Donnevale");
    EXPECT_EQ(config->identity.version, "1.2.3");
    EXPECT_EQ(config->identity.package_name, "donnevale");
    EXPECT_EQ(config->identity.authors, "Quelvane");
    EXPECT_EQ(config->identity.description, "Logiciel de gestion de concours de belote");

    // Only the splash window is declared; other windows are created at run time.
    ASSERT_EQ(config->windows.size(), 1u);
    const auto& splash = config->windows[0];
    EXPECT_TRUE(splash.create);
    EXPECT_EQ(splash.options.label, "splash");
    EXPECT_EQ(splash.options.url, "/splash");
    EXPECT_EQ(splash.options.width, 520);
    EXPECT_EQ(splash.options.height, 360);
    EXPECT_TRUE(splash.options.center);
    EXPECT_FALSE(splash.options.resizable);
    EXPECT_FALSE(splash.options.decorations);
    EXPECT_TRUE(splash.options.visible);
    EXPECT_FALSE(splash.options.title.has_value());
    // The splash background is the same #16a34a green as the icon tile, fully opaque.
    ASSERT_TRUE(splash.options.background.has_value());
    EXPECT_EQ(splash.options.background->r, 0x16);
    EXPECT_EQ(splash.options.background->g, 0xa3);
    EXPECT_EQ(splash.options.background->b, 0x4a);
    EXPECT_EQ(splash.options.background->a, 0xff);

    // A single capability carries every permission.
    ASSERT_EQ(config->capabilities.size(), 1u);
    EXPECT_EQ(config->capabilities[0].identifier, "main-capability");
    // The permission table lists 39 operations.
    EXPECT_EQ(config->permissions.operations.size(), 39u);
    // The updater settings are kept as JSON text; the test checks only that it names the
    // latest.json endpoint and carries a public key field.
    EXPECT_NE(config->updater_settings_json.find("/updates/latest.json\"]"), std::string::npos);
    EXPECT_NE(config->updater_settings_json.find("\"pubkey\":\""), std::string::npos);

    // The default icon is the 256×256 drawn icon.
    EXPECT_EQ(config->default_icon.width, 256);
    EXPECT_EQ(config->default_icon.height, 256);
    // RGBA, 4 bytes per pixel: 256 × 256 × 4 = 262144 bytes.
    EXPECT_EQ(config->default_icon.rgba.size(), 262144u);
}

// Checks three sample pixels of the drawn icon: a transparent corner, the green tile and the white
// card.
TEST(AppIcon, GreenTileWithAWhiteCardOnATransparentGround) {
    Icon icon = draw_app_icon();
    // Rows of 256 pixels, each 4 bytes, so pixel (20, 128) starts at byte (128 × 256 + 20) × 4 =
    // 131152.
    auto px = [&](int x, int y) { return &icon.rgba[(static_cast<std::size_t>(y) * 256 + x) * 4]; };
    // Alpha 0: the tile's rounded corner leaves the corner pixel transparent.
    EXPECT_EQ(px(0, 0)[3], 0);               // corner outside the rounded tile
    // Full-opacity green, the same #16a34a as the splash background.
    const std::uint8_t* tile = px(20, 128);  // the tile, beside the card
    EXPECT_EQ(tile[0], 0x16);
    EXPECT_EQ(tile[1], 0xa3);
    EXPECT_EQ(tile[2], 0x4a);
    EXPECT_EQ(tile[3], 255);
    const std::uint8_t* card = px(80, 60);  // the card, away from the club
    EXPECT_EQ(card[0], 255);
    EXPECT_EQ(card[3], 255);
}

// Six hex digits give an opaque colour; eight digits carry their own alpha.
TEST(HexColour, SixOrEightDigits) {
    auto c = parse_hex_colour("#16a34a");
    ASSERT_TRUE(c);
    EXPECT_EQ(c->r, 0x16);
    // Without alpha digits the alpha is 255.
    EXPECT_EQ(c->a, 255);
    // The eighth and ninth characters give the alpha, here 0.
    auto t = parse_hex_colour("#00000000");
    ASSERT_TRUE(t);
    // Refused: a missing '#', five digits, a non-hex digit, seven digits and the empty string.
    EXPECT_EQ(t->a, 0);
    for (const char* bad : {"16a34a", "#16a34", "#16a34g", "#16a34a0", ""})
        EXPECT_FALSE(parse_hex_colour(bad)) << bad;
}

}  // namespace
}  // namespace dv::desktop
