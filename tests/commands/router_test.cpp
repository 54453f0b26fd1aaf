/*
 * Checks the command router: the registered names match kNames exactly, unknown names start no
 * call, and answers come from a worker thread. It also pins the French error texts produced when
 * arguments are read, in every tested case (missing, mistyped, out of range, fractional,
 * duplicated or malformed values). Most tests go through CommandFixture's call, ok, err and start
 * helpers. These send a command name and a JSON argument text and return an Answer carrying the
 * outcome flag, the JSON text and the answering thread. The last test holds the database write
 * lock from a second connection to show that two calls of one command run as independent tasks.
 */
#include "calls/refusal.hpp"
#include "commands/command_fixture.hpp"
#include "services/archive_samples.hpp"
#include "support/value_of.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace dv::test {
namespace {

// One name a line: a new command is a one-line change.
// clang-format off
constexpr auto kNames = std::to_array<std::string_view>({
    "get_setting_command",
    "set_setting_command",
    "reset_settings_command",
    "list_concours",
    "count_concours",
    "get_concours",
    "get_concours_name",
    "create_concours",
    "update_concours",
    "delete_concours",
    "lock_concours",
    "get_participants",
    "add_participant",
    "update_participant",
    "update_participant_lot",
    "delete_participant",
    "create_parties",
    "get_parties",
    "get_partie",
    "set_etat_partie",
    "effectuer_tirage",
    "can_finalize_partie",
    "get_classement_partie",
    "get_tables",
    "get_table",
    "create_tables_for_partie",
    "update_table_score",
    "export_concours",
    "import_concours",
    "export_participants",
    "import_participants",
});
// clang-format on

TEST(Router, RegistersExactlyTheCommandNames) {
    // Both ways: a command registered but missing here would pass every test.
    std::vector<std::string_view> listed(kNames.begin(), kNames.end());
    const auto names = registered_command_names();
    std::vector<std::string_view> registered(names.begin(), names.end());
    // Sorting both lists before comparing makes the check ignore order while still catching a name
    // missing from, or duplicated in, either list.
    std::ranges::sort(listed);
    std::ranges::sort(registered);
    EXPECT_EQ(registered, listed);
    for (auto name : kNames) EXPECT_TRUE(is_registered_command(name)) << name;
    // Lookups are exact: a different case, surrounding whitespace or newline, a truncated or
    // extended name, an empty name and an unrelated event name are all unknown.
    for (std::string_view name :
         {"Get_table", "get_table ", " get_table", "get_tabl", "GET_TABLES", "get_table\n", "",
          "plugin:event|emit", "get_tables_x", "update_table_score_command"}) {
        EXPECT_FALSE(is_registered_command(name)) << name;
    }
}

// route_command returns false for an unknown name and never invokes the completion callback, which
// the flag proves.
TEST(Router, UnknownNameStartsNothing) {
    std::atomic<bool> called{false};
    CommandContext ctx;
    EXPECT_FALSE(
        route_command(ctx, "Count_concours", "{}", [&](bool, std::string) { called = true; }));
    EXPECT_FALSE(
        route_command(ctx, "count_concours ", "{}", [&](bool, std::string) { called = true; }));
    EXPECT_FALSE(called.load());
    // The text the caller rejects the call with names the command.
    EXPECT_EQ(unknown_command_text("Count_concours"), "Commande « Count_concours » introuvable");
}

// Gives each test its own fixture, so the database starts empty, as the "0" from count_concours
// shows.
class RouterCalls : public CommandFixture {};

TEST_F(RouterCalls, AnswersOnAWorkerThread) {
    Answer a = call("count_concours");
    EXPECT_TRUE(a.ok);
    EXPECT_EQ(a.json, "0");
    // The answer thread differs from the test's thread, so the command ran asynchronously.
    EXPECT_NE(a.thread, std::this_thread::get_id());
}

TEST_F(RouterCalls, ArgumentReadingEdgeCases) {
    const std::int64_t concours = add_concours("equipes", "aleatoire", 500, 1944);
    // The table starts with scores 10 and 20 in state "error_minimum".
    const std::int64_t table =
        add_table(concours, add_partie(concours, 1), 1, "[1]", "[2]", 10, 20, "error_minimum");
    const std::string id = std::to_string(table);

    struct Case {
        std::string args;
        bool ok;
        std::string answer;  // the whole answer
    };
    // The cases run in order and only the first three succeed. The third writes 1000 and 944, and
    // the later refused cases must leave that write untouched.
    const Case cases[] = {
        // Both scores absent, either way.
        {"{\"id\":" + id + "}", true, "null"},
        {"{\"id\":" + id + ",\"scoreA\":null,\"scoreB\":null}", true, "null"},
        // Extra keys change nothing.
        {"{\"id\":" + id + ",\"scoreA\":1000,\"scoreB\":944,\"other\":[1,{\"x\":2}]}", true,
         "null"},
        {"{\"scoreA\":10}", false,
         as_json_string(
             "Argument « id » de la commande « update_table_score » : valeur manquante")},
        {"{\"id\":null}", false,
         as_json_string(
             "Argument « id » de la commande « update_table_score » : valeur manquante")},
        {"{\"id\":\"" + id + "\"}", false,
         as_json_string(
             "Argument « id » de la commande « update_table_score » : invalid type: string \"" +
             id + "\", expected i64")},
        {"{\"id\":" + id + ",\"scoreA\":\"10\"}", false,
         as_json_string("Argument « scoreA » de la commande « update_table_score » : invalid type: "
                        "string \"10\", "
                        "expected i64")},
        {"{\"id\":" + id + ",\"scoreA\":10.5}", false,
         as_json_string("Argument « scoreA » de la commande « update_table_score » : invalid type: "
                        "floating point "
                        "`10.5`, expected i64")},
        {"{\"id\":9223372036854775808}", false,
         as_json_string(
             "Argument « id » de la commande « update_table_score » : invalid value: integer "
             "`9223372036854775808`, expected i64")},
        {"{\"id\":true}", false,
         as_json_string("Argument « id » de la commande « update_table_score » : invalid type: "
                        "boolean `true`, "
                        "expected i64")},
        {"{\"id\":[1]}", false,
         as_json_string("Argument « id » de la commande « update_table_score » : invalid type: "
                        "sequence, expected i64")},
    };
    // Each case compares the whole answer text, not just a prefix, so every character of the error
    // message is fixed.
    for (const Case& c : cases) {
        Answer a = call("update_table_score", c.args);
        EXPECT_EQ(a.ok, c.ok) << c.args << " -> " << a.json;
        EXPECT_EQ(a.json, c.answer) << c.args;
    }
    // Whole numbers written with a fraction or an exponent are refused too.
    for (const char* number : {"4.0", "1e2", "-0.0"}) {
        const Answer a =
            call("update_table_score", "{\"id\":" + id + ",\"scoreB\":" + number + "}");
        EXPECT_FALSE(a.ok);
        EXPECT_EQ(a.json.rfind(
                      "\"Argument « scoreB » de la commande « update_table_score » : invalid type: "
                      "floating point `",
                      0),
                  0u)
            << a.json;
    }
    // The rejected calls wrote nothing: the last accepted one stands.
    EXPECT_EQ(scalar("SELECT score_a AS v FROM tables WHERE id = " + id), 1000);
    // The accepted 1000/944 scores moved the table from "error_minimum" to "finished".
    EXPECT_EQ(value_of(text("SELECT etat AS v FROM tables WHERE id = " + id)), "finished");
}

// A field repeated inside a record argument is refused as the record's reader
// refuses it on the text; a repeated unknown key is ignored, and a plain argument
// repeated at the top takes its last copy, as before.
TEST_F(RouterCalls, RepeatedKeysInsideRecordArguments) {
    const std::int64_t concours = add_concours();
    const std::int64_t partie = add_partie(concours, 1);
    const std::string ids =
        "\"concoursId\":" + std::to_string(concours) + ",\"partieId\":" + std::to_string(partie);
    // Every remaining concours field except nom, closed with "}". Each case adds its own nom or
    // duplicate in front of it.
    const std::string data_tail =
        "\"date\":\"d\",\"nb_parties\":1,\"min_points_equipe\":1,\"donnes_par_partie\":1,\"points_"
        "par_tour\":1,"
        "\"total_points_table\":1,\"mode_participation\":\"equipes\",\"mode_tirage\":"
        "\"aleatoire\"}";
    struct Case {
        std::string command, args, answer;
    };
    // Two records repeat a field of their own object, and one repeats equipe_a in the second
    // element of the tables array. Each error names the argument and the repeated field.
    const Case refused[] = {
        {"create_concours", "{\"data\":{\"nom\":\"A\",\"nom\":\"B\"," + data_tail + "}",
         "Argument « data » de la commande « create_concours » : duplicate field `nom`"},
        {"update_concours",
         "{\"id\":1,\"data\":{\"nom\":\"A\"," + data_tail.substr(0, data_tail.size() - 1) +
             ",\"nb_parties\":2}}",
         "Argument « data » de la commande « update_concours » : duplicate field `nb_parties`"},
        {"create_tables_for_partie",
         "{" + ids +
             ",\"tables\":[{\"numero\":1,\"equipe_a\":\"[1]\",\"equipe_b\":\"[2]\"},"
             "{\"numero\":2,\"equipe_a\":\"[3]\",\"equipe_a\":\"[5]\",\"equipe_b\":\"[4]\"}]}",
         "Argument « tables » de la commande « create_tables_for_partie » : duplicate field "
         "`equipe_a`"},
    };
    for (const Case& c : refused)
        EXPECT_EQ(err(c.command, c.args), as_json_string(c.answer)) << c.args;
    // Only the fixture's concours exists and no table was written, so each refused call wrote
    // nothing.
    EXPECT_EQ(scalar("SELECT COUNT(*) AS v FROM concours"), 1);
    EXPECT_EQ(scalar("SELECT COUNT(*) AS v FROM tables"), 0);

    // The repeated unknown key x is ignored, so the concours is created.
    ok("create_concours", "{\"data\":{\"x\":1,\"x\":2,\"nom\":\"A\"," + data_tail + "}");
    EXPECT_EQ(scalar("SELECT COUNT(*) AS v FROM concours"), 2);
    // partieId appears twice and tables twice at the top level. The last tables wins, so only
    // table 8 is written. Tables are given here as [numero, side A, side B] arrays.
    ok("create_tables_for_partie",
       "{" + ids + ",\"partieId\":" + std::to_string(partie) +
           ",\"tables\":[[7,\"[1]\",\"[2]\"]],\"tables\":[[8,\"[3]\",\"[4]\"]]}");
    EXPECT_EQ(scalar("SELECT numero AS v FROM tables"), 8);
}

TEST_F(RouterCalls, ExtremeIntegersAreAccepted) {
    const std::int64_t concours = add_concours();
    // Both ends of the 64-bit range are accepted as numero and come back unchanged from
    // get_participants.
    EXPECT_EQ(ok("add_participant", "{\"concoursId\":" + std::to_string(concours) +
                                        ",\"numero\":-9223372036854775808,\"nom\":\"A\"}"),
              "null");
    EXPECT_EQ(ok("add_participant", "{\"concoursId\":" + std::to_string(concours) +
                                        ",\"numero\":9223372036854775807,\"nom\":\"B\"}"),
              "null");
    const std::string list =
        ok("get_participants", "{\"concoursId\":" + std::to_string(concours) + "}");
    EXPECT_NE(list.find("\"numero\":-9223372036854775808"), std::string::npos) << list;
    EXPECT_NE(list.find("\"numero\":9223372036854775807"), std::string::npos) << list;
}

TEST_F(RouterCalls, TextArgumentsMustBeStrings) {
    // An integer where text is expected is refused with a type error naming "default".
    EXPECT_EQ(
        err("get_setting_command", "{\"code\":\"theme\",\"default\":5}"),
        as_json_string(
            "Argument « default » de la commande « get_setting_command » : invalid type: integer "
            "`5`, expected a string"));
    // Without code, its absence is reported even though default is present.
    EXPECT_EQ(err("get_setting_command", "{\"default\":\"x\"}"),
              as_json_string(
                  "Argument « code » de la commande « get_setting_command » : valeur manquante"));
    // Arguments are read in parameter order: the first faulty one is named.
    EXPECT_EQ(err("get_setting_command", "{\"default\":1}"),
              as_json_string(
                  "Argument « code » de la commande « get_setting_command » : valeur manquante"));
}

TEST_F(RouterCalls, MalformedArgumentObjects) {
    // Unparsable argument text fails with the command's name and the parser's position, both
    // checked by substring only.
    const Answer not_json = call("count_concours", "{\"a\":");
    EXPECT_FALSE(not_json.ok);
    EXPECT_NE(not_json.json.find("Arguments de la commande « count_concours » : "),
              std::string::npos)
        << not_json.json;
    EXPECT_NE(not_json.json.find(" at line 1 column"), std::string::npos) << not_json.json;

    // A JSON array where an object is expected gets its own message.
    EXPECT_EQ(
        err("get_concours", "[1]"),
        as_json_string("Arguments de la commande « get_concours » : un objet JSON est attendu"));
    // No arguments at all reads as an empty object.
    EXPECT_EQ(ok("count_concours", ""), "0");
    // The empty text reads as an empty object, so the first required argument, id, is reported
    // missing.
    EXPECT_EQ(err("get_concours", ""),
              as_json_string("Argument « id » de la commande « get_concours » : valeur manquante"));
}

TEST_F(RouterCalls, CommandsWithoutAPageAnswerLikeOthers) {
    EXPECT_EQ(ok("reset_settings_command"), "null");
    const std::string missing = as_json_string(
        "Erreur base de données: no rows returned by a query that expected to return at least one "
        "row");
    EXPECT_EQ(err("get_concours_name", "{\"id\":42}"), missing);
    EXPECT_EQ(err("get_table", "{\"id\":42}"), missing);
    // With an empty tables list the call answers null, although this fresh test created no
    // concours or round.
    EXPECT_EQ(ok("create_tables_for_partie", "{\"concoursId\":1,\"partieId\":1,\"tables\":[]}"),
              "null");
}

// Two calls of one command run as two tasks: the second answers while the first
// waits for the database's write lock, which another connection holds.
TEST_F(RouterCalls, TwoCallsRunAsTwoTasks) {
    // Writes a signed sample archive into the test's directory, so the first import has a readable
    // file to work on.
    const auto archive = dir_.path() / "archive.json";
    std::ofstream(archive, std::ios::binary) << concours_export_to_pretty_json(
        archive_samples::signed_copy(archive_samples::sample_archive()));
    // The number of connections currently lent out by the pool.
    const auto borrowed = [&] { return pool().size() - pool().idle_count(); };
    const std::size_t before = borrowed();  // the pool opens, migrated, before the lock is taken
    // BEGIN IMMEDIATE takes the database's write lock on this separate connection. The first
    // import then waits for it once it has its own connection.
    auto holder = open_connection();
    ASSERT_TRUE(holder.execute_script("BEGIN IMMEDIATE"));

    auto first = start("import_concours", "{\"path\":" + as_json_string(archive.string()) + "}");
    // The first call has its connection once the pool lends one more: it now waits for the lock.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Polls every millisecond, up to 30 seconds, until the pool lends one more connection, the
    // sign that the first import has reached the database.
    while (borrowed() == before && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_GT(borrowed(), before) << "the first call never reached the database";

    const std::string missing = (dir_.path() / "absent.json").string();
    // The second import names a missing file, so it fails while reading the file without ever
    // needing the write lock.
    auto second = start("import_concours", "{\"path\":" + as_json_string(missing) + "}");
    ASSERT_EQ(second.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    const Answer b = second.get();
    EXPECT_FALSE(b.ok);
    EXPECT_EQ(b.json.rfind("\"Lecture du fichier impossible: ", 0), 0u) << b.json;
    // A zero wait that times out shows the first import is still blocked after the second has
    // answered.
    EXPECT_EQ(first.wait_for(std::chrono::seconds(0)), std::future_status::timeout);

    // Committing releases the lock, so the first import can finish and write its one concours.
    ASSERT_TRUE(holder.execute_script("COMMIT"));
    ASSERT_EQ(first.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    const Answer a = first.get();
    EXPECT_TRUE(a.ok) << a.json;
    EXPECT_EQ(scalar("SELECT COUNT(*) AS v FROM concours"), 1);
    // The two answers came from different threads, so the calls really ran as two tasks.
    EXPECT_NE(a.thread, b.thread);
}

}  // namespace
}  // namespace dv::test
