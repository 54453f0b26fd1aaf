/*
 * Tests the text of database errors. It covers engine errors from real constraint failures on a
 * migrated schema, the missing-row error, the display and diagnostic forms of every error kind,
 * and the quoting used in diagnostics. message gives the display text, while diagnostic repeats
 * the engine's or caller's own text inside escaped double quotes.
 */
#include "db/error.hpp"

#include "support/db_fixture.hpp"

#include <gtest/gtest.h>

namespace dv::db::test {
namespace {

struct ErrorFromEngine : dv::test::DbFixture {};

TEST_F(ErrorFromEngine, UniqueConstraintCarriesExtendedCodeAndSqliteMessage) {
    auto pool = migrated_pool();
    auto conn = pool.acquire();
    ASSERT_TRUE(conn);
    // A tournament row has to exist first, because participants refer to concours by foreign key.
    ASSERT_TRUE(
        (*conn)->execute("INSERT INTO concours (nom, date, nb_parties, min_points_equipe, "
                         "donnes_par_partie, points_par_tour, "
                         "total_points_table, mode_participation, mode_tirage) VALUES ('C', "
                         "'2026-01-01', 4, 0, 8, 160, 320, 'equipes', 'aleatoire')"));
    const auto id = (*conn)->last_insert_rowid();
    const char* insert =
        "INSERT INTO participants (numero, joueur1, joueur2, concours_id) VALUES (?, ?, ?, ?)";
    ASSERT_TRUE((*conn)->execute(insert, 3, "Anne", "Paul", id));
    // The same numero in the same tournament breaks the unique pair of concours_id and numero. The
    // error keeps the engine's extended code, and the diagnostic quotes the engine's text.
    auto dup = (*conn)->execute(insert, 3, "Marc", "Lise", id);
    ASSERT_FALSE(dup);
    EXPECT_EQ(dup.error().kind(), DbError::Kind::Engine);
    EXPECT_EQ(dup.error().code(), 2067);
    EXPECT_EQ(dup.error().message(),
              "error returned from database: (code: 2067) UNIQUE constraint failed: "
              "participants.concours_id, participants.numero");
    EXPECT_EQ(
        dup.error().diagnostic(),
        "SQLite refused it (code 2067): \"UNIQUE constraint failed: participants.concours_id, "
        "participants.numero\"");

    // The same number in another tournament is accepted.
    ASSERT_TRUE(
        (*conn)->execute("INSERT INTO concours (nom, date, nb_parties, min_points_equipe, "
                         "donnes_par_partie, points_par_tour, "
                         "total_points_table, mode_participation, mode_tirage) VALUES ('D', "
                         "'2026-01-02', 4, 0, 8, 160, 320, 'equipes', 'aleatoire')"));
    EXPECT_TRUE((*conn)->execute(insert, 3, "Marc", "Lise", (*conn)->last_insert_rowid()));

    // A row naming a missing tournament: the foreign key's own code.
    auto orphan = (*conn)->execute(insert, 1, "A", "B", 999);
    ASSERT_FALSE(orphan);
    EXPECT_EQ(orphan.error().message(),
              "error returned from database: (code: 787) FOREIGN KEY constraint failed");

    // nullptr binds NULL into the value column, which is declared NOT NULL.
    auto null_name =
        (*conn)->execute("INSERT INTO settings (code, value) VALUES (?, ?)", "theme", nullptr);
    ASSERT_FALSE(null_name);
    EXPECT_EQ(
        null_name.error().message(),
        "error returned from database: (code: 1299) NOT NULL constraint failed: settings.value");
}

TEST_F(ErrorFromEngine, MissingRowText) {
    auto pool = migrated_pool();
    auto conn = pool.acquire();
    ASSERT_TRUE(conn);
    // A freshly migrated database has no tournament 12, so query_one finds no row.
    auto r = (*conn)->query_one("SELECT * FROM concours WHERE id = ?", 12,
                                [](const Row& row) { return row.get_i64("id"); });
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(),
              "no rows returned by a query that expected to return at least one row");
    // For this kind, to_string and message give the same text.
    EXPECT_EQ(r.error().to_string(), r.error().message());
    EXPECT_EQ(r.error().diagnostic(), "no row where the query needed one");
}

TEST(DbErrorText, EveryKindHasItsDisplayAndDiagnosticForm) {
    struct Case {
        DbError error;
        std::string message;
        std::string diagnostic;
    };
    const std::vector<Case> cases = {
        {DbError::engine(5, "database is locked"),
         "error returned from database: (code: 5) database is locked",
         "SQLite refused it (code 5): \"database is locked\""},
        {DbError::pool_timed_out(), "timed out while waiting for a free database connection",
         "no connection came free within the pool's wait"},
        {DbError::column_not_found("lot"), "no column named \"lot\" in the result row",
         "the row has no column \"lot\""},
        {DbError::column_decode("score_a", "expected INTEGER, found TEXT"),
         "cannot read column \"score_a\": expected INTEGER, found TEXT",
         "column \"score_a\" could not be read: \"expected INTEGER, found TEXT\""},
        {DbError::usage("no SQL statement to prepare"),
         "misuse of the database layer: no SQL statement to prepare",
         "the database layer was misused: \"no SQL statement to prepare\""},
    };
    // Each kind is checked in both forms, and only the engine kind carries a code in its text.
    for (const auto& c : cases) {
        EXPECT_EQ(c.error.message(), c.message);
        EXPECT_EQ(c.error.diagnostic(), c.diagnostic);
    }
}

TEST(DbErrorText, DiagnosticQuotingEscapesQuotesBackslashesAndControls) {
    // Quotes and backslashes get a backslash before them, newline, tab and CR use their short
    // escapes, and other control bytes, including NUL and 0x7f, become \x with two lowercase hex
    // digits. Bytes above 0x7f, as in "données", pass through unchanged.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "\"\""},
        {"near \"x\": syntax error", "\"near \\\"x\\\": syntax error\""},
        {"C:\\db\\belote.db", "\"C:\\\\db\\\\belote.db\""},
        {"a\nb\tc\rd", "\"a\\nb\\tc\\rd\""},
        {std::string("\x01\x7f\0", 3), "\"\\x01\\x7f\\x00\""},
        {"données", "\"données\""},
    };
    // Each input is also printed, so a failing case shows which one it was.
    for (const auto& [in, out] : cases) EXPECT_EQ(quote_for_diagnostic(in), out) << in;
}

}  // namespace
}  // namespace dv::db::test
