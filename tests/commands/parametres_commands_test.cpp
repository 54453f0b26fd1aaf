/*
 * Drives the settings commands through the fixture's ok, err and call helpers, then checks the
 * settings table with plain SQL and the events that the fixture's sink_ recorded.
 * get_setting_command stores its default once and from then on returns the stored value.
 * set_setting_command writes the value and the type, and broadcasts theme:changed only for the
 * exact code theme. reset_settings_command empties the table and sends no event. The last two
 * tests break the write or the broadcast to see what each failure does to the answer.
 */
#include "commands/command_fixture.hpp"
#include "support/value_of.hpp"

#include <gtest/gtest.h>

#include <string>

namespace dv::test {
namespace {

class SettingsCommands : public CommandFixture {
  protected:
    // The code is spliced into the SQL as written, so only plain codes are passed; an empty
    // optional here stands for a NULL type.
    std::optional<std::string> type_of(const std::string& code) {
        return text("SELECT type AS v FROM settings WHERE code = '" + code + "'");
    }
    std::string value_of(const std::string& code) {
        return dv::test::value_of(
            text("SELECT value AS v FROM settings WHERE code = '" + code + "'"));
    }
};

// The second default is ignored because the row already exists, and an empty stored value is
// returned as it is rather than replaced by the default.
TEST_F(SettingsCommands, GetCreatesTheDefaultOnce) {
    EXPECT_EQ(ok("get_setting_command", "{\"code\":\"theme\",\"default\":\"blue\"}"), "\"blue\"");
    EXPECT_EQ(type_of("theme"), std::nullopt);
    EXPECT_EQ(ok("get_setting_command", "{\"code\":\"theme\",\"default\":\"red\"}"), "\"blue\"");
    exec("UPDATE settings SET value = '' WHERE code = 'theme'");
    EXPECT_EQ(ok("get_setting_command", "{\"code\":\"theme\",\"default\":\"red\"}"), "\"\"");
    EXPECT_EQ(scalar("SELECT COUNT(*) AS v FROM settings"), 1);
}

TEST_F(SettingsCommands, SetStoresAndBroadcastsOnlyTheTheme) {
    EXPECT_EQ(ok("set_setting_command",
                 "{\"code\":\"theme\",\"value\":\"gold\",\"settingType\":\"enum\"}"),
              "null");
    EXPECT_EQ(value_of("theme"), "gold");
    EXPECT_EQ(type_of("theme"), "enum");
    // Kept to show that the later sets rewrite this row instead of adding or replacing one.
    const std::int64_t id = scalar("SELECT id AS v FROM settings WHERE code = 'theme'");
    // An old timestamp makes any rewrite of updated_at visible.
    exec("UPDATE settings SET updated_at = '2000-01-01 00:00:00'");

    // Without a type (absent or null) the type goes back to NULL; a value outside the theme list is
    // kept.
    ok("set_setting_command", "{\"code\":\"theme\",\"value\":\"turquoise \\\"x\\\"\"}");
    EXPECT_EQ(type_of("theme"), std::nullopt);
    ok("set_setting_command", "{\"code\":\"theme\",\"value\":\"gold\",\"settingType\":\"enum\"}");
    ok("set_setting_command", "{\"code\":\"theme\",\"value\":\"gold\",\"settingType\":null}");
    EXPECT_EQ(type_of("theme"), std::nullopt);
    EXPECT_EQ(scalar("SELECT id AS v FROM settings WHERE code = 'theme'"), id);
    EXPECT_NE(dv::test::value_of(text("SELECT updated_at AS v FROM settings")),
              "2000-01-01 00:00:00");
    // The very value and type already stored: the row is still written again.
    exec("UPDATE settings SET updated_at = '2000-01-01 00:00:00'");
    ok("set_setting_command", "{\"code\":\"theme\",\"value\":\"gold\"}");
    EXPECT_NE(dv::test::value_of(text("SELECT updated_at AS v FROM settings")),
              "2000-01-01 00:00:00");

    // Codes that differ from theme by case or by surrounding spaces are distinct codes: each is
    // stored as written and none broadcasts.
    for (const char* code : {"Theme", " theme", "theme ", "langue"})
        ok("set_setting_command", std::string("{\"code\":\"") + code + "\",\"value\":\"v\"}");
    EXPECT_EQ(value_of("langue"), "v");

    const auto events = sink_.events();
    // Five events, from the five sets of theme: gold with enum, the quoted turquoise, gold with
    // enum, gold with a null type, and gold without a type.
    ASSERT_EQ(events.size(), 5u);
    EXPECT_EQ(events[0], (std::pair<std::string, std::string>{"theme:changed", "\"gold\""}));
    EXPECT_EQ(events[1],
              (std::pair<std::string, std::string>{"theme:changed", "\"turquoise \\\"x\\\"\""}));
    EXPECT_EQ(events[2].second, "\"gold\"");
    EXPECT_EQ(events[3].second, "\"gold\"");  // the same value again still broadcasts
    EXPECT_EQ(events[4].second, "\"gold\"");
}

TEST_F(SettingsCommands, ResetEmptiesTheTableSilently) {
    // On an empty table reset still answers null. The single event expected below comes from the
    // set, so reset itself broadcasts nothing.
    EXPECT_EQ(ok("reset_settings_command"), "null");
    ok("set_setting_command", "{\"code\":\"theme\",\"value\":\"red\"}");
    ok("get_setting_command", "{\"code\":\"autre\",\"default\":\"x\"}");
    EXPECT_EQ(ok("reset_settings_command"), "null");
    EXPECT_EQ(scalar("SELECT COUNT(*) AS v FROM settings"), 0);
    EXPECT_EQ(sink_.events().size(), 1u);
    EXPECT_EQ(ok("get_setting_command", "{\"code\":\"theme\",\"default\":\"default\"}"),
              "\"default\"");
}

TEST_F(SettingsCommands, FailedWriteBroadcastsNothing) {
    exec("DROP TABLE settings");
    const std::string e = err("set_setting_command", "{\"code\":\"theme\",\"value\":\"red\"}");
    // rfind at position 0 tests that the answer starts with the database text; the rest of the
    // answer is not compared.
    EXPECT_EQ(e.rfind("\"Erreur base de données: error returned from database: (code: 1) no such "
                      "table: settings",
                      0),
              0u)
        << e;
    EXPECT_TRUE(sink_.events().empty());
    EXPECT_FALSE(call("get_setting_command", "{\"code\":\"theme\",\"default\":\"d\"}").ok);
    // A settingType that is not text is refused while the arguments are read, with its own message
    // rather than a database error.
    EXPECT_EQ(
        err("set_setting_command", "{\"code\":\"theme\",\"value\":\"red\",\"settingType\":3}"),
        as_json_string("Argument « settingType » de la commande « set_setting_command » : invalid "
                       "type: integer "
                       "`3`, expected a string"));
}

// A sink whose every emit throws, standing for a broadcast that has no window to receive it.
class ThrowingSink : public EventSink {
  public:
    void emit(std::string_view, std::string_view) override {
        throw std::runtime_error("no window");
    }
};

TEST_F(SettingsCommands, AFailedBroadcastStillAnswersNull) {
    ThrowingSink throwing;
    // The promise carries the answer out of the callback, and get() waits for it whichever thread
    // calls back.
    std::promise<Answer> answer;
    ASSERT_TRUE(route_command(CommandContext{shared_pool(), &throwing}, "set_setting_command",
                              "{\"code\":\"theme\",\"value\":\"purple\"}",
                              [&](bool ok, std::string json) {
                                  answer.set_value({ok, json, {}});
                              }));
    const Answer a = answer.get_future().get();
    EXPECT_TRUE(a.ok);
    EXPECT_EQ(a.json, "null");
    // The value stays stored even though the broadcast threw.
    EXPECT_EQ(value_of("theme"), "purple");
}

}  // namespace
}  // namespace dv::test
