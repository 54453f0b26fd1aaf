/*
 * Tests the table commands end to end through the command fixture: saving a pair of scores,
 * reading back the stored scores and state, the finalize check, reading tables, and creating
 * tables in bulk. Each test starts from a fresh tournament (concours) with one round (partie) and
 * one table built in SetUp. The helpers build the JSON arguments by string concatenation and read
 * the saved row back with SQL. The expectations show that the state is computed when a score is
 * saved, from the rules of the tournament that owns the table.
 */
#include "commands/command_fixture.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace dv::test {
namespace {

class TableCommands : public CommandFixture {
  protected:
    void SetUp() override {
        CommandFixture::SetUp();
        // Traced from the expectations below, 500 acts as the smallest score a side may have and
        // 1944 as the sum both sides must reach.
        concours_ = add_concours("equipes", "aleatoire", 500, 1944);
        partie_ = add_partie(concours_, 1);
        table_ = new_table();
    }
    // Every table made here has numero 1; the finalize test adds a second one with the same
    // numero, so a round accepts duplicate numbers.
    std::int64_t new_table() { return add_table(concours_, partie_, 1, "[1]", "[2]"); }
    // An absent score becomes the JSON literal null, so the command receives an explicit null
    // rather than a missing key.
    static std::string score(std::optional<std::int64_t> v) {
        return v ? std::to_string(*v) : "null";
    }
    // Returns the command's answer text through ok(); a successful save answers "null", which the
    // tests check or ignore.
    std::string save(std::int64_t table, std::optional<std::int64_t> a,
                     std::optional<std::int64_t> b) {
        return ok("update_table_score", "{\"id\":" + std::to_string(table) + ",\"scoreA\":" +
                                            score(a) + ",\"scoreB\":" + score(b) + "}");
    }
    // Packs the row into "scoreA scoreB etat", with N for a null score. The optional from text()
    // is dereferenced, so the table id must exist.
    std::string stored(std::int64_t table) {
        return *text(
            "SELECT coalesce(score_a, 'N') || ' ' || coalesce(score_b, 'N') || ' ' || etat AS v "
            "FROM tables WHERE id = " +
            std::to_string(table));
    }
    std::int64_t concours_ = 0, partie_ = 0, table_ = 0;
};

// All cases run in order on the same table, each save overwriting the previous one; the last case
// depends on the finished state left by the case before it.
TEST_F(TableCommands, ScoreStates) {
    struct Case {
        std::optional<std::int64_t> a, b;
        const char* expected;
    };
    // With minimum 500 and sum 1944: 1000+944 is finished, 1500+444 fails the minimum, and
    // 1000+1000 fails the sum. 400+400 fails both checks and is reported as error_minimum, so the
    // minimum is checked first. One side alone is always waiting, whatever its value.
    const Case cases[] = {
        {std::nullopt, std::nullopt, "N N pending"},
        {1000, std::nullopt, "1000 N waiting"},
        {std::nullopt, 0, "N 0 waiting"},
        {0, std::nullopt, "0 N waiting"},
        {1000, 944, "1000 944 finished"},
        {500, 1444, "500 1444 finished"},
        {1500, 444, "1500 444 error_minimum"},
        {499, 1445, "499 1445 error_minimum"},
        {1000, 1000, "1000 1000 error_sum"},
        {600, 600, "600 600 error_sum"},
        {400, 400, "400 400 error_minimum"},
        // A finished table saved again with one score: the other is cleared.
        {1000, std::nullopt, "1000 N waiting"},
    };
    // The streamed inputs name the failing case in the test output.
    for (const Case& c : cases) {
        EXPECT_EQ(save(table_, c.a, c.b), "null");
        EXPECT_EQ(stored(table_), c.expected) << score(c.a) << " " << score(c.b);
    }
}

// The table belongs to a second tournament with minimum 0 and sum 162, so its states follow those
// rules and not the fixture's.
TEST_F(TableCommands, StateUsesTheTournamentRulesOfTheTable) {
    const std::int64_t other = add_concours("equipes", "aleatoire", 0, 162);
    const std::int64_t t = add_table(other, add_partie(other, 1), 1, "[1]", "[2]");
    save(t, 162, 0);
    EXPECT_EQ(stored(t), "162 0 finished");
    // -1+163 reaches the sum of 162, but -1 is below the minimum of 0.
    save(t, -1, 163);
    EXPECT_EQ(stored(t), "-1 163 error_minimum");
    // A change of the rules is not applied to stored states until the next save.
    exec("UPDATE concours SET total_points_table = 100 WHERE id = " + std::to_string(other));
    // Only this save reads the new total of 100, so 162+0 now fails the sum.
    save(t, 162, 0);
    EXPECT_EQ(stored(t), "162 0 error_sum");
}

// Both tables of the round must be finished before the round can be finalized; one table in
// error_sum is enough to answer false. 972+972 gives 1944, which clears the error.
TEST_F(TableCommands, FinalizeFollowsTheSavedStates) {
    const std::int64_t second = new_table();
    const std::string args = "{\"partieId\":" + std::to_string(partie_) + "}";
    save(table_, 1000, 944);
    save(second, 1000, 1000);
    EXPECT_EQ(ok("can_finalize_partie", args), "false");
    save(second, 972, 972);
    EXPECT_EQ(ok("can_finalize_partie", args), "true");
}

// The database error text passes through to the caller unchanged, and the fixture's table keeps
// its pending state.
TEST_F(TableCommands, UnknownTableWritesNothing) {
    EXPECT_EQ(err("update_table_score", "{\"id\":424242,\"scoreA\":1,\"scoreB\":2}"),
              as_json_string("Erreur base de données: no rows returned by a query that expected to "
                             "return at least one row"));
    EXPECT_EQ(stored(table_), "N N pending");
}

// get_table returns the row's columns in a fixed order, with null for absent scores.
TEST_F(TableCommands, GetTablesAndGetTable) {
    const std::string sid = std::to_string(table_);
    EXPECT_EQ(ok("get_table", "{\"id\":" + sid + "}"),
              "{\"id\":" + sid + ",\"concours_id\":" + std::to_string(concours_) +
                  ",\"partie_id\":" + std::to_string(partie_) +
                  ",\"numero\":1,\"equipe_a\":\"[1]\",\"equipe_b\":\"[2]\","
                  "\"score_a\":null,\"score_b\":null,\"etat\":\"pending\"}");
    // A lone negative score is still only waiting; the minimum applies once both sides are
    // present.
    save(table_, -5, std::nullopt);
    EXPECT_NE(ok("get_table", "{\"id\":" + sid + "}")
                  .find("\"score_a\":-5,\"score_b\":null,\"etat\":\"waiting\""),
              std::string::npos);
    // An unknown round gives an empty array, not an error.
    EXPECT_EQ(ok("get_tables", "{\"partieId\":999}"), "[]");
}

// Each element of tables may be an object with named keys or an array [numero, equipe_a,
// equipe_b]. Unknown keys such as "x" are ignored, and sides are stored as text even when they are
// not JSON.
TEST_F(TableCommands, CreateTablesForPartie) {
    const std::string head = "{\"concoursId\":" + std::to_string(concours_) +
                             ",\"partieId\":" + std::to_string(partie_) + ",\"tables\":";
    // An empty list is accepted and creates nothing.
    EXPECT_EQ(ok("create_tables_for_partie", head + "[]}"), "null");
    EXPECT_EQ(ok("create_tables_for_partie",
                 head + "[{\"numero\":3,\"equipe_a\":\"pas du json\",\"equipe_b\":\"[9]\",\"x\":1},"
                        "[1,\"[5,6]\",\"[7,8]\"]]}"),
              "null");
    // Ordered by numero, whatever the insertion order; sides stored unchanged.
    const std::string list = ok("get_tables", "{\"partieId\":" + std::to_string(partie_) + "}");
    const auto first = list.find("\"numero\":1,\"equipe_a\":\"[1]\"");
    const auto second = list.find("\"numero\":1,\"equipe_a\":\"[5,6]\"");
    const auto third = list.find("\"numero\":3,\"equipe_a\":\"pas du json\"");
    ASSERT_NE(first, std::string::npos) << list;
    ASSERT_NE(second, std::string::npos) << list;
    ASSERT_NE(third, std::string::npos) << list;
    // Both numero 1 rows come before numero 3. The count of 3 covers the fixture's table and the
    // two new ones.
    EXPECT_LT(std::max(first, second), third);
    EXPECT_EQ(scalar("SELECT COUNT(*) AS v FROM tables WHERE etat = 'pending' AND score_a IS NULL"),
              3);

    // A faulty element rejects the whole argument: nothing stored.
    const Answer bad = call("create_tables_for_partie",
                            head +
                                "[{\"numero\":4,\"equipe_a\":\"[1]\",\"equipe_b\":\"[2]\"},"
                                "{\"numero\":5,\"equipe_a\":\"[1]\"}]}");
    EXPECT_FALSE(bad.ok);
    EXPECT_EQ(
        bad.json.rfind("\"Argument « tables » de la commande « create_tables_for_partie » : ", 0),
        0u)
        << bad.json;
    EXPECT_NE(bad.json.find("equipe_b"), std::string::npos) << bad.json;
    EXPECT_FALSE(call("create_tables_for_partie", head + "{}}").ok);
    EXPECT_FALSE(call("create_tables_for_partie",
                      head + "[{\"numero\":6,\"equipe_a\":[1],\"equipe_b\":\"[2]\"}]}")
                     .ok);
    // Still 3 rows, so none of the refused calls inserted anything.
    EXPECT_EQ(scalar("SELECT COUNT(*) AS v FROM tables"), 3);

    // An unknown round breaks the foreign key on the first insert.
    const std::string fk =
        err("create_tables_for_partie", "{\"concoursId\":" + std::to_string(concours_) +
                                            ",\"partieId\":999,\"tables\":[[1,\"[1]\",\"[2]\"]]}");
    // Round 999 does not exist, so the SQLite foreign key check rejects the insert.
    EXPECT_NE(fk.find("FOREIGN KEY constraint failed"), std::string::npos) << fk;
}

}  // namespace
}  // namespace dv::test
