#include "desktop/protocol.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace dv::desktop {
namespace {

TEST(RunKey, FreshHexadecimalKeyEveryTime) {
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
    EXPECT_FALSE(key_matches(key, "0123456789abcdef0123456789abcdeF"));
    EXPECT_FALSE(key_matches(key, key.substr(0, 31)));
    EXPECT_FALSE(key_matches(key, key + "0"));
    EXPECT_FALSE(key_matches(key, ""));
    EXPECT_FALSE(key_matches("", ""));
}

TEST(AppOrigin, OnlyAppLocalhost) {
    struct Case {
        const char* uri;
        bool local;
    };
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
    EXPECT_EQ(answer_json(7, true, "{\"a\":1}"), "{\"id\":7,\"ok\":true,\"value\":{\"a\":1}}");
    EXPECT_EQ(answer_json(8, false, json_quote("Commande « foo » introuvable")),
              "{\"id\":8,\"ok\":false,\"value\":\"Commande « foo » introuvable\"}");
    EXPECT_EQ(answer_json(9, true, ""), "{\"id\":9,\"ok\":true,\"value\":null}");
    EXPECT_EQ(json_quote("a\"b\\c\n\x01é"), "\"a\\\"b\\\\c\\n\\u0001é\"");
    EXPECT_TRUE(is_framework_operation("plugin:window|close"));
    EXPECT_FALSE(is_framework_operation("get_concours"));
}

TEST(EventNames, LettersDigitsAndFewMarks) {
    for (const char* ok :
         {"theme:changed", "salle:results:index", "window:close-requested", "a_b/c"})
        EXPECT_TRUE(valid_event_name(ok)) << ok;
    for (const char* bad : {"", "a b", "x\"y", "é", "a;b"})
        EXPECT_FALSE(valid_event_name(bad)) << bad;
}

TEST(Downloads, NamesStayInTheFolderAndNothingIsOverwritten) {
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
    EXPECT_EQ(unique_download_path("/d/", "f.pdf", exists), "/d/f (3).pdf");
    taken.insert("/d/README");
    EXPECT_EQ(unique_download_path("/d", "README", exists), "/d/README (2)");
}

}  // namespace
}  // namespace dv::desktop
