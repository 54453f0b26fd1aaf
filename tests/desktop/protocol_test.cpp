/*
 * Tests the protocol helpers of the desktop layer: the run key and how it is compared, which
 * addresses count as the app origin, how page paths become app addresses, the JSON form of
 * answers, event names, download names and paths, and the conversion of page numbers to bounded
 * integers.
 */
#include "desktop/protocol.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <set>
#include <string>

namespace dv::desktop {
namespace {

TEST(RunKey, FreshHexadecimalKeyEveryTime) {
    // Fifty keys, each 32 lowercase hexadecimal characters; the set drops repeats, so a size of 50
    // means no key came twice.
    std::set<std::string> keys;
    for (int i = 0; i < 50; ++i) {
        std::string k = make_run_key();
        ASSERT_EQ(k.size(), 32u);
        EXPECT_EQ(k.find_first_not_of("0123456789abcdef"), std::string::npos) << k;
        keys.insert(k);
    }
    EXPECT_EQ(keys.size(), 50u);
}

TEST(RunKey, OnlyTheExactKeyMatches) {
    const std::string key = "0123456789abcdef0123456789abcdef";
    EXPECT_TRUE(key_matches(key, key));
    // Differs only in the case of its last character, so the comparison is case-sensitive.
    EXPECT_FALSE(key_matches(key, "0123456789abcdef0123456789abcdeF"));
    EXPECT_FALSE(key_matches(key, key.substr(0, 31)));
    EXPECT_FALSE(key_matches(key, key + "0"));
    EXPECT_FALSE(key_matches(key, ""));
    // An empty key matches nothing, not even another empty one.
    EXPECT_FALSE(key_matches("", ""));
}

TEST(AppOrigin, OnlyAppLocalhost) {
    struct Case {
        const char* uri;
        bool local;
    };
    // Only the app scheme with the host localhost and no port counts; a host that merely begins
    // with localhost, a port, another scheme, about:blank or an empty address does not.
    const Case cases[] = {
        {"app://localhost", true},
        {"app://localhost/", true},
        {"app://localhost/splash", true},
        {"app://localhost/?concoursId=3", true},
        {"app://localhost.evil.org/", false},
        {"app://localhost:8080/", false},
        {"app://other/", false},
        {"https://localhost/", false},
        {"about:blank", false},
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(is_app_origin(c.uri), c.local) << c.uri;
}

TEST(PageAddress, PathsBecomeAppAddressesOthersAreRefused) {
    // An empty address is taken as the root, and a path must begin with a single slash: splash and
    // the scheme-relative //example.org/ are refused, as are other schemes.
    EXPECT_EQ(resolve_page_address("/"), "app://localhost/");
    EXPECT_EQ(resolve_page_address(""), "app://localhost/");
    EXPECT_EQ(resolve_page_address("/splash"), "app://localhost/splash");
    EXPECT_EQ(resolve_page_address("/?concoursId=12"), "app://localhost/?concoursId=12");
    EXPECT_EQ(resolve_page_address("app://localhost/x"), "app://localhost/x");
    EXPECT_EQ(resolve_page_address("https://example.org/"), std::nullopt);
    EXPECT_EQ(resolve_page_address("//example.org/"), std::nullopt);
    EXPECT_EQ(resolve_page_address("splash"), std::nullopt);
}

TEST(Answer, JsonFormsOfTheWire) {
    // The value is inserted as raw JSON, so an error text must be passed through json_quote first,
    // and an empty value is written as null.
    EXPECT_EQ(answer_json(7, true, "{\"a\":1}"), "{\"id\":7,\"ok\":true,\"value\":{\"a\":1}}");
    EXPECT_EQ(answer_json(8, false, json_quote("Commande « foo » introuvable")),
              "{\"id\":8,\"ok\":false,\"value\":\"Commande « foo » introuvable\"}");
    EXPECT_EQ(answer_json(9, true, ""), "{\"id\":9,\"ok\":true,\"value\":null}");
    EXPECT_EQ(json_quote("a\"b\\c\n\x01é"), "\"a\\\"b\\\\c\\n\\u0001é\"");
    EXPECT_TRUE(is_framework_operation("plugin:window|close"));
    EXPECT_FALSE(is_framework_operation("get_concours"));
}

TEST(EventNames, LettersDigitsAndFewMarks) {
    // Letters, digits, colon, hyphen, underscore and slash are accepted; an empty name, a space, a
    // quote, a semicolon or a non-ASCII letter is not.
    for (const char* ok :
         {"theme:changed", "salle:results:index", "window:close-requested", "a_b/c"})
        EXPECT_TRUE(valid_event_name(ok)) << ok;
    for (const char* bad : {"", "a b", "x\"y", "é", "a;b"})
        EXPECT_FALSE(valid_event_name(bad)) << bad;
}

TEST(Downloads, NamesStayInTheFolderAndNothingIsOverwritten) {
    // Only the part after the last slash or backslash is kept, control characters are dropped, a
    // leading dot survives, and a name with nothing usable left, such as an empty one or ..,
    // becomes telechargement.
    EXPECT_EQ(safe_download_name("Coupe d'hiver - feuille de points.pdf"),
              "Coupe d'hiver - feuille de points.pdf");
    EXPECT_EQ(safe_download_name("../../.bashrc"), ".bashrc");
    EXPECT_EQ(safe_download_name("a/b\\c.pdf"), "c.pdf");
    EXPECT_EQ(safe_download_name(".."), "telechargement");
    EXPECT_EQ(safe_download_name(""), "telechargement");
    EXPECT_EQ(safe_download_name("x\n\ty.pdf"), "xy.pdf");

    std::set<std::string> taken = {"/d/f.pdf", "/d/f (2).pdf"};
    auto exists = [&](const std::string& p) { return taken.count(p) > 0; };
    EXPECT_EQ(unique_download_path("/d", "g.pdf", exists), "/d/g.pdf");
    // A trailing slash on the folder adds no second one; with f.pdf and f (2).pdf taken, the next
    // free path is f (3).pdf, the number going before the extension, or at the end of a name that
    // has none.
    EXPECT_EQ(unique_download_path("/d/", "f.pdf", exists), "/d/f (3).pdf");
    taken.insert("/d/README");
    EXPECT_EQ(unique_download_path("/d", "README", exists), "/d/README (2)");
}

// Only a finite number within the bounds becomes a whole number: a cast of any other
// would be undefined.
TEST(PageNumbers, WholeWithinTheBoundsOrNone) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    constexpr std::int64_t lowest = std::numeric_limits<std::int64_t>::min();
    constexpr std::int64_t highest = std::numeric_limits<std::int64_t>::max();
    struct Case {
        double value;
        std::int64_t low, high;
        std::optional<std::int64_t> whole;
    };
    // Rounding goes to the nearest whole number (2.5 gives 3, -0.4 gives 0), and 10.6 and -1 fall
    // outside 0 to 10; 2^63 is one past the largest int64 and is refused, while -2^63 is exactly
    // the lowest one; max_page_integer equals 9007199254740991, so 2^53 is above it.
    const Case cases[] = {
        {3, 0, 10, 3},
        {2.5, 0, 10, 3},
        {-0.4, 0, 10, 0},
        {10.6, 0, 10, std::nullopt},
        {-1, 0, 10, std::nullopt},
        {nan, lowest, highest, std::nullopt},
        {inf, lowest, highest, std::nullopt},
        {-inf, lowest, highest, std::nullopt},
        {1e300, lowest, highest, std::nullopt},
        {0x1p63, lowest, highest, std::nullopt},
        {-0x1p63, lowest, highest, lowest},
        {9007199254740991.0, 0, max_page_integer, max_page_integer},
        {9007199254740992.0, 0, max_page_integer, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(whole_number(c.value, c.low, c.high), c.whole) << c.value;
}

// A file name holds 255 bytes: a longer one is shortened at a character, before " (n)" and
// its extension, and never loses a part of a letter or of an emoji.
TEST(Downloads, LongNamesAreShortenedAtACharacter) {
    // The sheet suffix is 24 bytes, so a(231) plus it fills exactly 255; " (2)" then takes four
    // bytes from the end of the stem, leaving " - feuille de po", and " (10)" takes five.
    const std::string sheet = " - feuille de points.pdf";
    const auto a = [](std::size_t n) { return std::string(n, 'a'); };
    std::string e120;
    for (int i = 0; i < 120; ++i) e120 += "é";
    std::string e125 = e120 + "ééééé";
    struct Case {
        const char* what;
        std::string name;
        int nth;  // the nth download of that name
        std::string expected;
    };
    // With 120 é (240 bytes) the name is 264 bytes, and the cut lands just after " - feuille",
    // whose trailing space is dropped; a cut that would split a character or a joined group of
    // code points (emoji sequence, flag, skin tone, variation selector, combining accent) removes
    // the whole group.
    const Case cases[] = {
        {"ASCII, 255 bytes", a(231) + sheet, 1, a(231) + sheet},
        {"ASCII, the second", a(231) + sheet, 2, a(231) + " - feuille de po (2).pdf"},
        {"ASCII, the tenth", a(231) + sheet, 10, a(231) + " - feuille de p (10).pdf"},
        {"two-byte letters, no space left at the cut", e120 + sheet, 1, e120 + " - feuille.pdf"},
        {"two-byte letters, the cut inside one", e125 + "éé.pdf", 1, e125 + ".pdf"},
        {"a family of emoji joined by U+200D", a(245) + "👩\u200d👧.pdf", 1, a(245) + ".pdf"},
        {"a flag", a(245) + "🇫🇷.pdf", 1, a(245) + ".pdf"},
        {"two flags, the cut between them", a(241) + "🇫🇷🇧🇪.pdf", 1, a(241) + "🇫🇷.pdf"},
        {"a skin tone", a(246) + "👍🏽.pdf", 1, a(246) + ".pdf"},
        {"a variation selector", a(248) + "❤️.pdf", 1, a(248) + ".pdf"},
        {"a combining accent", a(249) + "e\u0301.pdf", 1, a(249) + ".pdf"},
    };
    for (const Case& c : cases) {
        std::set<std::string> taken;
        const auto exists = [&](const std::string& p) { return taken.count(p) > 0; };
        std::string path;
        // The same name is downloaded nth times against a growing set of taken paths, so the last
        // path carries the nth number.
        for (int i = 0; i < c.nth; ++i) {
            path = unique_download_path("/d", c.name, exists);
            // The three bytes of "/d/" are subtracted, so the file name itself must stay within
            // 255 bytes on every download of the series, and each path must be new.
            EXPECT_LE(path.size() - 3, 255u) << c.what << ", download " << i + 1 << ": " << path;
            EXPECT_TRUE(taken.insert(path).second) << c.what << ": " << path << " again";
        }
        EXPECT_EQ(path, "/d/" + c.expected) << c.what;
    }
}

}  // namespace
}  // namespace dv::desktop
