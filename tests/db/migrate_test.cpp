/*
 * Tests the schema migrations. It covers the built-in set and its stored files, the ledger table
 * schema_migrations that records each applied version with its checksum, and the refusals that
 * stop a run before it changes anything. It also covers the rollback of failing migrations, the
 * repair of rebuilds left half done by statements committed one at a time, and the program's own
 * start-up killed at random moments or stopped by a file-size limit. Helpers read query results as
 * lists of text, so whole schemas, ledgers and table contents compare in one check.
 */
#include "db/migrate.hpp"

#include "support/db_fixture.hpp"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace dv::db::test {
namespace {

namespace fs = std::filesystem;
using dv::test::foreign_keys_of;

// Each query must name its single result column v. Rows come back in the query's own order, and a
// failing query is reported without stopping the test.
std::vector<std::string> strings(Connection& c, std::string_view sql) {
    std::vector<std::string> out;
    auto r = c.query(sql, [&](const Row& row) { out.push_back(row.get_text("v").value()); });
    if (!r) ADD_FAILURE() << r.error().message();
    return out;
}

// Filtering on the sqlite_ prefix leaves out SQLite's internal objects, such as autoindexes and
// sqlite_sequence.
std::vector<std::string> schema(Connection& c) {
    return strings(c,
                   "SELECT type || ' ' || name AS v FROM sqlite_master WHERE name NOT LIKE "
                   "'sqlite_%' ORDER BY name");
}

// Each ledger row becomes version, description, success, checksum length, 1 when the execution
// time is not negative, and the storage type of installed_on, for example "1|schema|1|48|1|text".
std::vector<std::string> ledger(Connection& c) {
    return strings(c,
                   "SELECT version || '|' || description || '|' || success || '|' || "
                   "length(checksum) || '|' || "
                   "(execution_time >= 0) || '|' || typeof(installed_on) AS v FROM "
                   "schema_migrations ORDER BY version");
}

std::int64_t count(Connection& c, const std::string& table) {
    return c
        .query_one("SELECT count(*) AS n FROM " + table,
                   [](const Row& r) { return r.get_i64("n"); })
        .value();
}

// The result keeps the built-in order, not the order of versions, so only({2, 1}) still yields 1
// then 2. Versions not in the set are skipped.
std::vector<Migration> only(std::initializer_list<std::int64_t> versions) {
    std::vector<Migration> out;
    for (const auto& m : builtin_migrations())
        for (auto v : versions)
            if (m.version == v) out.push_back(m);
    return out;
}

struct MigrateTest : dv::test::DbFixture {};

TEST(BuiltinMigrations, AreTheStoredFilesWithTheirChecksums) {
    const auto set = builtin_migrations();
    // The versions are 1, 2 and 4, and later tests fill the gap at 3 with a migration of their
    // own.
    ASSERT_EQ(set.size(), 3u);
    struct Expected {
        std::int64_t version;
        const char* description;
        const char* file;
        bool no_transaction;
    };
    const Expected expected[] = {
        {1, "schema", "0001_schema.sql", false},
        {2, "suppression limite tables", "0002_suppression_limite_tables.sql", true},
        {4, "participants foreign key", "0004_participants_foreign_key.sql", true},
    };
    for (std::size_t i = 0; i < set.size(); ++i) {
        const auto& m = set[i];
        const auto& e = expected[i];
        EXPECT_EQ(m.version, e.version);
        EXPECT_EQ(m.description, e.description);
        EXPECT_EQ(m.no_transaction, e.no_transaction);
        const auto stored =
            dv::test::read_file(fs::path(DV_SOURCE_DIR) / "src/db/migrations" / e.file);
        EXPECT_EQ(m.sql, stored) << e.file;
        // Stored with CR LF line ends, and the checksum covers them.
        EXPECT_NE(stored.find("\r\n"), std::string::npos);
        // Every line feed must come right after a carriage return.
        for (std::size_t p = stored.find('\n'); p != std::string::npos;
             p = stored.find('\n', p + 1))
            ASSERT_TRUE(p > 0 && stored[p - 1] == '\r') << e.file << " byte " << p;
        // The checksum is the SHA-384 of the file bytes as stored, which is 48 bytes long.
        unsigned char sum[48];
        unsigned int len = 0;
        EVP_Digest(stored.data(), stored.size(), sum, &len, EVP_sha384(), nullptr);
        ASSERT_EQ(len, 48u);
        EXPECT_TRUE(std::equal(sum, sum + 48, m.checksum.begin())) << e.file;
    }
}

TEST(BuiltinMigrations, NoTransactionMarkerIsTheFirstLine) {
    // Only an exact first line sets the flag, whether it ends in CR LF, LF or the end of the text.
    // A longer word, a leading space, the marker on a later line, or an empty text all leave it
    // unset.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"-- no-transaction\r\nPRAGMA foreign_keys = OFF;", true},
        {"-- no-transaction\nSELECT 1;", true},
        {"-- no-transaction", true},
        {"-- no-transactions\r\nSELECT 1;", false},
        {" -- no-transaction\r\nSELECT 1;", false},
        {"SELECT 1;\r\n-- no-transaction\r\n", false},
        {"", false},
    };
    for (const auto& [text, flag] : cases)
        EXPECT_EQ(make_migration(9, "t", text).no_transaction, flag) << text;
}

TEST_F(MigrateTest, FreshDatabaseGetsTheFinalSchemaAndTheLedger) {
    auto pool = open_pool();
    // On an empty file, the full built-in set runs, creates the ledger and records all three
    // versions.
    ASSERT_TRUE(run_migrations(pool));
    auto c = pool.acquire().value();
    EXPECT_EQ(schema(*c), (std::vector<std::string>{
                              "table concours", "index idx_parties_concours_id",
                              "index idx_tables_partie_id", "table participants", "table parties",
                              "table schema_migrations", "table settings", "table tables"}));
    EXPECT_EQ(ledger(*c), (std::vector<std::string>{"1|schema|1|48|1|text",
                                                    "2|suppression limite tables|1|48|1|text",
                                                    "4|participants foreign key|1|48|1|text"}));
    // The checksum stored for version 4 matches the built-in one byte for byte.
    auto sums = c->query_one("SELECT checksum FROM schema_migrations WHERE version = 4",
                             [](const Row& r) { return r.get_blob("checksum"); });
    EXPECT_TRUE(std::ranges::equal(sums.value(), builtin_migrations()[2].checksum));
    EXPECT_EQ(
        strings(*c, "SELECT name AS v FROM pragma_table_info('concours') ORDER BY cid"),
        (std::vector<std::string>{"id", "nom", "lieu", "date", "nb_parties", "min_points_equipe",
                                  "donnes_par_partie", "points_par_tour", "total_points_table",
                                  "mode_participation", "mode_tirage", "inscriptions_bloquees",
                                  "reglement", "created_at", "updated_at"}));
    // Every foreign key points to a live table with ON DELETE CASCADE.
    EXPECT_EQ(strings(*c,
                      "SELECT m.name || '.' || f.\"from\" || '->' || f.\"table\" || '.' || "
                      "f.\"to\" || ' ' || f.on_delete AS v "
                      "FROM sqlite_master m, pragma_foreign_key_list(m.name) f WHERE m.type = "
                      "'table' ORDER BY v"),
              (std::vector<std::string>{"participants.concours_id->concours.id CASCADE",
                                        "parties.concours_id->concours.id CASCADE",
                                        "tables.concours_id->concours.id CASCADE",
                                        "tables.partie_id->parties.id CASCADE"}));
    for (const char* t : {"concours", "participants", "parties", "tables", "settings"})
        EXPECT_EQ(count(*c, t), 0) << t;
    // Foreign keys remain enforced after the run, even though migrations 2 and 4 run without a
    // transaction.
    EXPECT_EQ(foreign_keys_of(*c), 1);
}

TEST_F(MigrateTest, SecondRunAppliesAndWritesNothing) {
    auto pool = migrated_pool();
    // The file's bytes are saved before the second run, and equal bytes afterwards show that it
    // neither applied nor recorded anything.
    const auto before = dv::test::read_file(file_);
    ASSERT_TRUE(run_migrations(pool));
    EXPECT_EQ(dv::test::read_file(file_), before);
}

TEST_F(MigrateTest, ChangedChecksumStopsBeforeTheRest) {
    auto pool = open_pool();
    // The run stops after version 2, so its recorded checksum can be altered before the full set
    // runs.
    ASSERT_TRUE(run_migrations(pool, only({1, 2})));
    {
        auto c = pool.acquire().value();
        // A zeroed checksum no longer matches migration 2.
        ASSERT_TRUE(
            c->execute("UPDATE schema_migrations SET checksum = zeroblob(48) WHERE version = 2"));
        // Stopped between the two rebuilds, the foreign keys name the dropped table.
        ASSERT_TRUE(c->execute(
            "INSERT INTO concours (nom, date, nb_parties, min_points_equipe, donnes_par_partie, "
            "points_par_tour, total_points_table, mode_participation, mode_tirage) "
            "VALUES ('C', 'd', 1, 1, 1, 1, 1, 'equipes', 'aleatoire')"));
        // participants still refer to concours_old, which shows that version 4 has not yet run.
        auto p = c->execute("INSERT INTO participants (numero, concours_id) VALUES (1, 1)");
        ASSERT_FALSE(p);
        EXPECT_EQ(p.error().message(),
                  "error returned from database: (code: 1) no such table: main.concours_old");
    }
    // The mismatch on version 2 stops the run before version 4 is applied, so the ledger still
    // holds only 1 and 2.
    auto r = run_migrations(pool);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind(), MigrateError::Kind::VersionMismatch);
    EXPECT_EQ(r.error().version(), 2);
    EXPECT_EQ(r.error().message(),
              "migration 2 was applied to this database but has been modified since");
    auto c = pool.acquire().value();
    EXPECT_EQ(
        strings(*c, "SELECT CAST(version AS TEXT) AS v FROM schema_migrations ORDER BY version"),
        (std::vector<std::string>{"1", "2"}));
}

TEST_F(MigrateTest, LedgerFromANewerBuildStopsBeforeAnything) {
    auto pool = open_pool();
    {
        auto c = pool.acquire().value();
        ASSERT_TRUE(run_migrations(*c, {}));  // only the ledger
        // The ledger gets versions that the built-in set lacks, with 7 inserted before 5. The
        // error names 5, and nothing but the ledger is created.
        ASSERT_TRUE(c->execute(
            "INSERT INTO schema_migrations (version, description, success, checksum, "
            "execution_time) "
            "VALUES (7, 'later', TRUE, zeroblob(48), 1), (5, 'later', TRUE, zeroblob(48), 1)"));
    }
    auto r = run_migrations(pool);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind(), MigrateError::Kind::VersionMissing);
    EXPECT_EQ(r.error().version(), 5);
    auto c = pool.acquire().value();
    EXPECT_EQ(schema(*c), std::vector<std::string>{"table schema_migrations"});
}

TEST_F(MigrateTest, FailedMigrationInTheLedgerStopsBeforeAnything) {
    auto pool = open_pool();
    {
        auto c = pool.acquire().value();
        ASSERT_TRUE(run_migrations(*c, {}));
        // The two failed rows are inserted with 4 first, yet the error names 2, and no migration
        // runs.
        ASSERT_TRUE(c->execute(
            "INSERT INTO schema_migrations (version, description, success, checksum, "
            "execution_time) "
            "VALUES (4, 'x', FALSE, zeroblob(48), -1), (2, 'x', FALSE, zeroblob(48), -1)"));
    }
    auto r = run_migrations(pool);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind(), MigrateError::Kind::Dirty);
    EXPECT_EQ(r.error().version(), 2);
    auto c = pool.acquire().value();
    EXPECT_EQ(schema(*c), std::vector<std::string>{"table schema_migrations"});
}

TEST_F(MigrateTest, FailingMigrationInsideATransactionLeavesNothing) {
    auto pool = open_pool();
    std::vector<Migration> set = only({1});
    // Version 3 creates a table and then fails on a missing one. Because it runs inside a
    // transaction, the created table disappears too.
    set.push_back(make_migration(3, "broken",
                                 "CREATE TABLE extra (x);\r\nINSERT INTO nowhere VALUES (1);\r\n"));
    auto r = run_migrations(pool, set);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind(), MigrateError::Kind::Execute);
    EXPECT_EQ(r.error().version(), 3);
    EXPECT_EQ(r.error().message(),
              "migration 3 failed: error returned from database: (code: 1) no such table: nowhere");
    // The engine error stays reachable as the cause, with its code 1.
    ASSERT_TRUE(r.error().cause());
    EXPECT_EQ(r.error().cause()->code(), 1);
    auto c = pool.acquire().value();
    EXPECT_EQ(count(*c, "sqlite_master WHERE name = 'extra'"), 0);
    EXPECT_EQ(ledger(*c), std::vector<std::string>{"1|schema|1|48|1|text"});
    EXPECT_FALSE(c->in_transaction());
}

// A migration that switches foreign keys off and fails before switching them on again.
const Migration& failing_fk_off() {
    // The migration is built once and kept static, so the one-element spans below can point at it.
    // The marker makes it run without a transaction, with foreign keys switched off when it fails.
    static const Migration m = make_migration(
        7, "fk off",
        "-- no-transaction\r\nPRAGMA foreign_keys = OFF;\r\nCREATE TABLE done_before (x);\r\n"
        "INSERT INTO nowhere VALUES (1);\r\nPRAGMA foreign_keys = ON;\r\n");
    return m;
}

TEST_F(MigrateTest, FailingRebuildLeavesNothingAndForeignKeysOn) {
    // On a connection of its own, the failed rebuild is rolled back whole and the
    // connection enforces foreign keys again ...
    {
        auto raw = open_connection();
        // This runs on a plain connection rather than a pool, so the runner must restore foreign
        // keys on this connection itself.
        auto r = run_migrations(raw, std::span(&failing_fk_off(), 1));
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().version(), 7);
        EXPECT_EQ(r.error().kind(), MigrateError::Kind::Execute);
        EXPECT_EQ(count(raw, "sqlite_master WHERE name = 'done_before'"), 0);
        EXPECT_EQ(count(raw, "schema_migrations"), 0);
        EXPECT_FALSE(raw.in_transaction());
        EXPECT_EQ(foreign_keys_of(raw), 1);
    }
    // ... and so does the pool's connection.
    PoolOptions one;
    // With a single connection, the pool must hand back the same connection that the failed
    // migration used.
    one.max_connections = 1;
    auto pool = open_pool(one);
    ASSERT_FALSE(run_migrations(pool, std::span(&failing_fk_off(), 1)));
    auto c = pool.acquire().value();
    EXPECT_EQ(foreign_keys_of(*c), 1);
    EXPECT_EQ(count(*c, "sqlite_master WHERE name = 'done_before'"), 0);
}

// A tournament database at schema version 1, with rows in every table (and values in
// the column that migration 2 drops).
constexpr std::string_view kOlderRows =
    "INSERT INTO concours (id, nom, lieu, date, nb_parties, min_points_equipe, donnes_par_partie, "
    "points_par_tour, "
    "total_points_table, mode_participation, mode_tirage, inscriptions_bloquees, reglement, "
    "limite_tables, "
    "created_at, updated_at) VALUES "
    "(3, 'Printemps', 'Salle des fêtes', '2024-04-01', 3, 50, 8, 162, 320, 'equipes', "
    "'classement', 1, 'r', 12, "
    "'2024-03-01 10:00:00', '2024-03-02 11:00:00'),"
    "(8, 'Été', NULL, '2024-07-01', 2, 0, 6, 162, 320, 'individuel', 'aleatoire', 0, NULL, NULL, "
    "'2024-06-01 10:00:00', '2024-06-01 10:00:00');"
    "INSERT INTO participants VALUES (5, 1, NULL, 'Anne', 'Paul', 'jambon', 3), (9, 2, NULL, "
    "'Luc', 'Léa', NULL, 3),"
    "(11, 1, 'Marc', NULL, NULL, NULL, 8);"
    "INSERT INTO parties VALUES (4, 3, 1, 'finished', '2024-04-01 09:00:00', '2024-04-01 "
    "09:00:00'),"
    "(6, 8, 1, 'active', '2024-07-01 09:00:00', '2024-07-01 09:00:00');"
    "INSERT INTO tables VALUES (2, 3, 4, 1, '[5]', '[9]', 170, 150, 'finished'),"
    "(7, 8, 6, 1, '[11,12]', '[13,14]', NULL, NULL, 'pending');"
    "INSERT INTO settings (code, value, type) VALUES ('theme', 'gold', 'enum');";

// Every row of the four tournament tables, one text a row.
std::vector<std::string> dump(Connection& c) {
    std::vector<std::string> out;
    // The concours query leaves out limite_tables, which migration 2 drops, so the same dump works
    // before and after the rebuilds. NULL columns show as "-".
    for (const char* sql : {"SELECT id || '|' || nom || '|' || ifnull(lieu, '-') || '|' || date || "
                            "'|' || nb_parties || '|' || "
                            "min_points_equipe || '|' || donnes_par_partie || '|' || "
                            "points_par_tour || '|' || total_points_table || "
                            "'|' || mode_participation || '|' || mode_tirage || '|' || "
                            "inscriptions_bloquees || '|' || "
                            "ifnull(reglement, '-') || '|' || created_at || '|' || updated_at AS v "
                            "FROM concours ORDER BY id",
                            "SELECT id || '|' || numero || '|' || ifnull(nom, '-') || '|' || "
                            "ifnull(joueur1, '-') || '|' || "
                            "ifnull(joueur2, '-') || '|' || ifnull(lot, '-') || '|' || concours_id "
                            "AS v FROM participants ORDER BY id",
                            "SELECT id || '|' || concours_id || '|' || numero || '|' || etat || "
                            "'|' || created_at || '|' || "
                            "updated_at AS v FROM parties ORDER BY id",
                            "SELECT id || '|' || concours_id || '|' || partie_id || '|' || numero "
                            "|| '|' || equipe_a || '|' || "
                            "equipe_b || '|' || ifnull(score_a, '-') || '|' || ifnull(score_b, "
                            "'-') || '|' || etat AS v FROM tables "
                            "ORDER BY id",
                            "SELECT code || '|' || value AS v FROM settings ORDER BY code"}) {
        for (auto& row : strings(c, sql)) out.push_back(std::move(row));
        // A "--" line closes each table, so rows cannot shift from one table into the next
        // unnoticed.
        out.push_back("--");
    }
    return out;
}

// The final schema, its ledger and a sound file.
void expect_final_and_sound(Connection& c) {
    // Only successful ledger rows are listed.
    EXPECT_EQ(strings(c,
                      "SELECT CAST(version AS TEXT) AS v FROM schema_migrations WHERE success "
                      "ORDER BY version"),
              (std::vector<std::string>{"1", "2", "4"}));
    EXPECT_EQ(schema(c), (std::vector<std::string>{
                             "table concours", "index idx_parties_concours_id",
                             "index idx_tables_partie_id", "table participants", "table parties",
                             "table schema_migrations", "table settings", "table tables"}));
    EXPECT_EQ(strings(c,
                      "SELECT m.name || '.' || f.\"from\" || '->' || f.\"table\" AS v "
                      "FROM sqlite_master m, pragma_foreign_key_list(m.name) f WHERE m.type = "
                      "'table' ORDER BY v"),
              (std::vector<std::string>{
                  "participants.concours_id->concours", "parties.concours_id->concours",
                  "tables.concours_id->concours", "tables.partie_id->parties"}));
    // limite_tables must be gone from concours.
    EXPECT_EQ(count(c, "pragma_table_info('concours') WHERE name = 'limite_tables'"), 0);
    EXPECT_EQ(strings(c, "SELECT integrity_check AS v FROM pragma_integrity_check"),
              std::vector<std::string>{"ok"});
    EXPECT_EQ(count(c, "pragma_foreign_key_check"), 0);
}

TEST_F(MigrateTest, RowsSurviveTheRebuilds) {
    auto pool = open_pool();
    // The run stops at version 1, so the older rows can go in before the rebuilds.
    ASSERT_TRUE(run_migrations(pool, only({1})));
    std::vector<std::string> before;
    {
        auto c = pool.acquire().value();
        // These rows include values in limite_tables, the column that migration 2 drops.
        ASSERT_TRUE(c->execute_script(kOlderRows));
        before = dump(*c);
    }
    ASSERT_TRUE(run_migrations(pool));
    auto c = pool.acquire().value();
    EXPECT_EQ(dump(*c), before);
    expect_final_and_sound(*c);

    // The next ids follow the largest copied ones.
    ASSERT_TRUE(
        c->execute("INSERT INTO participants (numero, nom, concours_id) VALUES (2, 'Zoé', 8)"));
    // The largest copied participant id is 11, so the next one is 12.
    EXPECT_EQ(c->last_insert_rowid(), 12);
    // Deleting a tournament takes exactly its participants, rounds and tables with it.
    ASSERT_TRUE(c->execute("DELETE FROM concours WHERE id = ?", 3));
    EXPECT_EQ(strings(*c, "SELECT CAST(id AS TEXT) AS v FROM participants ORDER BY id"),
              (std::vector<std::string>{"11", "12"}));
    EXPECT_EQ(strings(*c, "SELECT CAST(id AS TEXT) AS v FROM parties"),
              std::vector<std::string>{"6"});
    EXPECT_EQ(strings(*c, "SELECT CAST(id AS TEXT) AS v FROM tables"),
              std::vector<std::string>{"7"});
}

// The statements of a migration script, in order (each ends with ";" and a line end).
std::vector<std::string> statements(std::string_view sql) {
    // Splits at each ";\r\n" and keeps it with the statement before it, so "A;\r\nB;\r\n" gives
    // "A;\r\n" and "B;\r\n". Text after the last separator becomes a final piece.
    std::vector<std::string> out;
    for (std::size_t at = 0; at < sql.size();) {
        std::size_t end = sql.find(";\r\n", at);
        // When no separator is left, the piece runs to the end of the text. Otherwise it ends just
        // past the three separator bytes.
        end = end == std::string_view::npos ? sql.size() : end + 3;
        out.emplace_back(sql.substr(at, end - at));
        at = end;
    }
    return out;
}

// An earlier build ran the rebuilds statement by statement, each committed on its own,
// and wrote the ledger row last. Stopped after any number of statements of migration 2
// or 4, its database is repaired by the next start: the ledger is complete, the schema
// final, and every row is there.
TEST_F(MigrateTest, RebuildsInterruptedByAnEarlierBuildAreRepaired) {
    for (const std::int64_t version : {2, 4}) {
        const Migration m = only({version}).front();
        const auto steps = statements(m.sql);
        // More than five statements, so the loop also covers stops well inside the rebuild.
        ASSERT_GT(steps.size(), 5u);
        // done runs from 0, where nothing has run, up to every statement, where only the ledger
        // row is left unwritten.
        for (std::size_t done = 0; done <= steps.size(); ++done) {
            SCOPED_TRACE("migration " + std::to_string(version) + " stopped after " +
                         std::to_string(done) + " statements");
            dv::test::TempDir folder;
            const std::string file = folder.write("belote.db").string();
            std::vector<std::string> before;
            {
                auto pool = DbPool::open(file).value();
                ASSERT_TRUE(run_migrations(pool, only({1})));
                auto c = pool.acquire().value();
                ASSERT_TRUE(c->execute_script(kOlderRows));
                before = dump(*c);
                // For version 4, migration 2 is first applied through the runner, so only 4 is
                // interrupted.
                if (version == 4) {
                    ASSERT_TRUE(run_migrations(pool, only({1, 2})));
                }
            }
            {
                // Each statement runs as its own script on a plain connection, so each commits on
                // its own before the next.
                auto old_build = Connection::open(file).value();
                for (std::size_t i = 0; i < done; ++i)
                    ASSERT_TRUE(old_build.execute_script(steps[i])) << steps[i];
            }
            // A fresh pool runs the full set on the file and must repair whatever state the loop
            // left.
            auto pool = DbPool::open(file).value();
            auto r = run_migrations(pool);
            ASSERT_TRUE(r) << r.error().message();
            auto c = pool.acquire().value();
            EXPECT_EQ(dump(*c), before);
            expect_final_and_sound(*c);
        }
    }
}

// Stopped after the new concours was made, the earlier build went on serving the
// program: a tournament created then lives in the new table beside the old rows.
TEST_F(MigrateTest, RepairKeepsTheRowsOfBothCopies) {
    auto pool = open_pool();
    ASSERT_TRUE(run_migrations(pool, only({1})));
    const auto steps = statements(only({2}).front().sql);
    {
        auto c = pool.acquire().value();
        ASSERT_TRUE(c->execute_script(kOlderRows));
        // Only the first three statements of migration 2 run, before any rows are copied.
        for (std::size_t i = 0; i < 3; ++i)
            ASSERT_TRUE(c->execute_script(steps[i]));  // up to the new table
        // This row gets id 1 because the new concours table is still empty. The repair must then
        // keep it beside old rows 3 and 8.
        ASSERT_TRUE(c->execute(
            "INSERT INTO concours (nom, date, nb_parties, min_points_equipe, donnes_par_partie, "
            "points_par_tour, total_points_table, mode_participation, mode_tirage) "
            "VALUES ('Later', '2025-01-01', 1, 1, 1, 1, 1, 'equipes', 'aleatoire')"));
        // The connection goes back to the pool with foreign keys enforced.
        ASSERT_TRUE(c->execute_script("PRAGMA foreign_keys = ON"));
    }
    ASSERT_TRUE(run_migrations(pool));
    auto c = pool.acquire().value();
    EXPECT_EQ(strings(*c, "SELECT id || ' ' || nom AS v FROM concours ORDER BY id"),
              (std::vector<std::string>{"1 Later", "3 Printemps", "8 Été"}));
    EXPECT_EQ(count(*c, "participants"), 3);
    expect_final_and_sound(*c);
}

// Two copies that disagree on a row are not guessed at: nothing changes, and the
// error names both tables.
TEST_F(MigrateTest, RepairStopsWhereTheCopiesDisagree) {
    auto pool = open_pool();
    ASSERT_TRUE(run_migrations(pool, only({1})));
    const auto steps = statements(only({2}).front().sql);
    std::string file_before;
    {
        auto c = pool.acquire().value();
        ASSERT_TRUE(c->execute_script(kOlderRows));
        // Four statements run, so both copies now hold the old rows.
        for (std::size_t i = 0; i < 4; ++i)
            ASSERT_TRUE(c->execute_script(steps[i]));  // up to the copy
        // Renaming row 3 in only one copy makes the two tables disagree on id 3.
        ASSERT_TRUE(c->execute("UPDATE concours SET nom = 'Renamed' WHERE id = 3"));
        ASSERT_TRUE(c->execute_script("PRAGMA foreign_keys = ON"));
    }
    file_before = dv::test::read_file(file_);
    auto r = run_migrations(pool);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind(), MigrateError::Kind::Check);
    EXPECT_EQ(r.error().version(), 2);
    EXPECT_EQ(r.error().message(),
              "migration 2 was not applied: tables concours_old and concours hold different rows "
              "under the same "
              "id; both are kept as they are");
    // Unchanged bytes show that the refusal wrote nothing to the file.
    EXPECT_EQ(dv::test::read_file(file_), file_before);
}

// A rebuild that loses a row other rows refer to is rolled back whole.
TEST_F(MigrateTest, RebuildThatBreaksAForeignKeyIsRolledBack) {
    auto pool = migrated_pool();
    {
        auto c = pool.acquire().value();
        ASSERT_TRUE(c->execute_script(
            "INSERT INTO concours (id, nom, date, nb_parties, min_points_equipe, "
            "donnes_par_partie, points_par_tour, "
            "total_points_table, mode_participation, mode_tirage) VALUES (3, 'C', 'd', 1, 1, 1, 1, "
            "1, 'e', 'a');"
            "INSERT INTO participants (id, numero, concours_id) VALUES (5, 1, 3)"));
    }
    // The three built-in migrations come first, and version 9 is appended after them.
    std::vector<Migration> set(builtin_migrations().begin(), builtin_migrations().end());
    // Tournament 3 is deleted while participant 5 still refers to it. With foreign keys off the
    // delete succeeds, so only the runner's check afterwards can catch it.
    set.push_back(make_migration(
        9, "loses a tournament",
        "-- no-transaction\r\nPRAGMA foreign_keys = OFF;\r\nCREATE TABLE keep (x);\r\n"
        "DELETE FROM concours WHERE id = 3;\r\nPRAGMA foreign_keys = ON;\r\n"));
    auto r = run_migrations(pool, set);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind(), MigrateError::Kind::Check);
    // The message names the table and row that break a key.
    EXPECT_EQ(r.error().message(),
              "migration 9 was not applied: foreign key check failed: participants row 5 (key 0)");
    auto c = pool.acquire().value();
    EXPECT_EQ(count(*c, "concours"), 1);
    EXPECT_EQ(count(*c, "sqlite_master WHERE name = 'keep'"), 0);
    // The ledger keeps only its three built-in rows, and the keep table is gone with the rollback.
    EXPECT_EQ(count(*c, "schema_migrations"), 3);
    EXPECT_EQ(foreign_keys_of(*c), 1);
}

// Between migrations 2 and 4 the foreign keys named a dropped table, so deleting a
// tournament left its rows behind. Those rows broke no key that held before the
// rebuild: migration 4 keeps them and is applied.
TEST_F(MigrateTest, RowsLeftByAnEarlierDeletionDoNotStopTheRebuild) {
    auto pool = open_pool();
    ASSERT_TRUE(run_migrations(pool, only({1})));
    {
        auto c = pool.acquire().value();
        ASSERT_TRUE(c->execute_script(kOlderRows));
    }
    ASSERT_TRUE(run_migrations(pool, only({1, 2})));
    {
        auto c = pool.acquire().value();
        // The keys name concours_old at this point, so deleting tournament 3 leaves its
        // participants: the count stays 3.
        ASSERT_TRUE(c->execute("DELETE FROM concours WHERE id = 3"));
        EXPECT_EQ(count(*c, "participants"), 3);
    }
    auto r = run_migrations(pool);
    ASSERT_TRUE(r) << r.error().message();
    auto c = pool.acquire().value();
    EXPECT_EQ(count(*c, "schema_migrations"), 3);
    // Both participants left over from tournament 3 survive migration 4.
    EXPECT_EQ(count(*c, "participants WHERE concours_id = 3"), 2);
}

// ---- the program's own start-up, stopped midway ---------------------------------

// Runs the start-up task of the program (through donnevale-invoke, which then
// answers count_concours) as a child process on a data folder of its own.
class StartUpProcess : public ::testing::Test {
  protected:
    // status is the raw waitpid status, and out and err hold the child's output texts.
    struct Ended {
        int status = 0;
        std::string out, err;
    };

    void SetUp() override {
        tool_ = std::string(DV_BINARY_DIR) + "/donnevale-invoke";
        // The test is skipped rather than failed when the tool has not been built.
        if (!fs::exists(tool_)) GTEST_SKIP() << "donnevale-invoke is not built";
    }

    static fs::path db_file(const fs::path& folder) {
        // The database's place inside a data folder, as the program lays it out.
        return folder / "Donnevale" / "db" / "belote.db";
    }

    // A file-size limit stops the child (SIGXFSZ) at the first write past it: the
    // disk is full, for this program.
    // The child's outputs go to out-<slot>.txt and err-<slot>.txt in the folder.
    pid_t start(const fs::path& folder, std::optional<rlim_t> file_size_limit = std::nullopt,
                int slot = 0) const {
        const std::string dir = folder.string();
        const std::string out = (folder / ("out-" + std::to_string(slot) + ".txt")).string();
        const std::string err = (folder / ("err-" + std::to_string(slot) + ".txt")).string();
        const pid_t pid = ::fork();
        // In the child, core files are turned off, the optional size limit is set, and the outputs
        // are redirected before exec. Exit status 127 means the exec failed.
        if (pid == 0) {
            const rlimit no_core{0, 0};
            ::setrlimit(RLIMIT_CORE, &no_core);
            if (file_size_limit) {
                const rlimit limit{*file_size_limit, *file_size_limit};
                ::setrlimit(RLIMIT_FSIZE, &limit);
            }
            ::dup2(::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
            ::dup2(::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
            ::execl(tool_.c_str(), tool_.c_str(), "--data-dir", dir.c_str(), "count_concours",
                    nullptr);
            ::_exit(127);
        }
        return pid;
    }

    static Ended wait_for(pid_t pid, const fs::path& folder, int slot = 0) {
        Ended e;
        ::waitpid(pid, &e.status, 0);
        // The output files are read only after the child has ended.
        e.out = dv::test::read_file(folder / ("out-" + std::to_string(slot) + ".txt"));
        e.err = dv::test::read_file(folder / ("err-" + std::to_string(slot) + ".txt"));
        return e;
    }

    Ended run(const fs::path& folder) const { return wait_for(start(folder), folder); }

    // After a stopped start, the next one works and finds a sound, complete database.
    void expect_recovered(const fs::path& folder, const std::string& answer) const {
        // The restart must exit with 0, print the expected answer, and write nothing to error
        // output.
        const Ended next = run(folder);
        EXPECT_TRUE(WIFEXITED(next.status) && WEXITSTATUS(next.status) == 0)
            << next.status << " " << next.err;
        EXPECT_EQ(next.out, answer);
        EXPECT_EQ(next.err, "");
        auto c = Connection::open(db_file(folder).string()).value();
        expect_final_and_sound(c);
    }

    // Stops a start of `prepared` (the data folder holds a copy of it, or nothing: a
    // first start) at every file-size limit of `limits` and at `kills` random moments,
    // and checks the start after each. Gives how many kills landed.
    int stop_and_restart(const std::optional<fs::path>& prepared, const std::vector<rlim_t>& limits,
                         int kills, const std::string& answer,
                         const std::vector<std::string>& rows) const {
        // Each run gets a copy of the prepared database, or an empty folder for a first start.
        auto fresh = [&](dv::test::TempDir& folder) {
            if (prepared) {
                fs::create_directories(db_file(folder.path()).parent_path());
                fs::copy_file(*prepared, db_file(folder.path()));
            }
        };
        auto check = [&](const fs::path& folder) {
            expect_recovered(folder, answer);
            // When reference rows are given, every one must still be there after recovery.
            if (!rows.empty()) {
                auto c = Connection::open(db_file(folder).string()).value();
                EXPECT_EQ(dump(c), rows);
            }
        };
        // How long an undisturbed start takes: the kills fall within it.
        std::chrono::microseconds span{0};
        {
            dv::test::TempDir folder;
            fresh(folder);
            // The undisturbed start is timed, and its length is the range for the random kill
            // delays.
            const auto t0 = std::chrono::steady_clock::now();
            const Ended e = run(folder.path());
            span = std::chrono::duration_cast<std::chrono::microseconds>(
                std::chrono::steady_clock::now() - t0);
            EXPECT_EQ(e.out, answer) << e.err;
        }
        // Past the limit a write fails as on a full disk: the start ends with its
        // error, never by the limit's signal.
        for (rlim_t limit : limits) {
            SCOPED_TRACE("file size limit " + std::to_string(limit));
            dv::test::TempDir folder;
            fresh(folder);
            const Ended e = wait_for(start(folder.path(), limit), folder.path());
            // A normal exit rules out an end by SIGXFSZ.
            EXPECT_TRUE(WIFEXITED(e.status)) << e.status << " " << e.err;
            check(folder.path());
        }
        // A fresh seed for each run, printed in the trace of every kill.
        const unsigned seed = std::random_device{}();
        std::mt19937 rng(seed);
        int stopped = 0;
        // A start may end before its kill (a busy machine makes the measured span
        // a poor guess, the first start above all): the span then shrinks to that
        // delay, so that `kills` of them land, in at most three tries each.
        for (int k = 0; stopped < kills && k < 3 * kills; ++k) {
            // The delay is drawn uniformly from zero to the current span.
            const auto delay = std::chrono::microseconds(
                std::uniform_int_distribution<std::int64_t>(0, span.count())(rng));
            SCOPED_TRACE("killed after " + std::to_string(delay.count()) + " us (seed " +
                         std::to_string(seed) + ")");
            dv::test::TempDir folder;
            fresh(folder);
            const pid_t pid = start(folder.path());
            std::this_thread::sleep_for(delay);  // the random moment of the kill
            ::kill(pid, SIGKILL);
            const Ended e = wait_for(pid, folder.path());
            // A run counts only when the kill ended the child. Otherwise the start finished within
            // the delay, which becomes the new span.
            if (WIFSIGNALED(e.status))
                ++stopped;
            else
                span = delay;
            // Recovery is checked after every attempt, whether or not the kill landed.
            check(folder.path());
        }
        return stopped;
    }

    std::string tool_;
};

TEST_F(StartUpProcess, FirstStartStoppedAnywhereIsCompletedByTheNext) {
    std::vector<rlim_t> limits;
    // Limits run from 0 to 96 KiB in 2 KiB steps, 49 of them.
    for (rlim_t l = 0; l <= 96 * 1024; l += 2048) limits.push_back(l);
    const int stopped =
        stop_and_restart(std::nullopt, limits, 20, "event theme:init \"default\"\nok 0\n", {});
    // At least 20 kills must have ended a start before it finished.
    EXPECT_GE(stopped, 20);
}

// A realistic database of an earlier version: schema version 1 (or 1 and 2), six
// tournaments with their participants, rounds and tables.
constexpr std::string_view kManyOlderRows =
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1200) "
    "INSERT INTO concours (id, nom, lieu, date, nb_parties, min_points_equipe, donnes_par_partie, "
    "points_par_tour, "
    "total_points_table, mode_participation, mode_tirage, inscriptions_bloquees, reglement, "
    "limite_tables, created_at, "
    "updated_at) SELECT i, 'Concours ' || i, CASE WHEN i % 2 THEN 'Salle ' || i END, '2024-05-0' "
    "|| i, 5, 50, 8, 162, "
    "1296, CASE WHEN i % 2 THEN 'equipes' ELSE 'individuel' END, 'classement', i % 2, 'Règlement ' "
    "|| i, i * 3, "
    "'2024-05-01 10:00:0' || i, '2024-05-02 10:00:0' || i FROM n WHERE i <= 6;"
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 240) "
    "INSERT INTO participants (id, numero, nom, joueur1, joueur2, lot, concours_id) SELECT i + "
    "100, (i - 1) % 40 + 1, "
    "CASE WHEN ((i - 1) / 40 + 1) % 2 = 0 THEN 'Joueur ' || i END, CASE WHEN ((i - 1) / 40 + 1) % "
    "2 THEN 'Anne ' || i END, "
    "CASE WHEN ((i - 1) / 40 + 1) % 2 THEN 'Paul ' || i END, CASE WHEN i % 7 = 0 THEN 'Lot ' || i "
    "END, (i - 1) / 40 + 1 "
    "FROM n;"
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 30) "
    "INSERT INTO parties (id, concours_id, numero, etat, created_at, updated_at) SELECT i + 10, (i "
    "- 1) / 5 + 1, "
    "(i - 1) % 5 + 1, CASE WHEN (i - 1) % 5 < 3 THEN 'finished' ELSE 'pending' END, '2024-05-03 "
    "09:00:00', "
    "'2024-05-03 09:00:00' FROM n;"
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 600) "
    "INSERT INTO tables (id, concours_id, partie_id, numero, equipe_a, equipe_b, score_a, score_b, "
    "etat) "
    "SELECT i + 1000, (i - 1) / 100 + 1, (i - 1) / 20 + 11, (i - 1) % 20 + 1, '[' || (i % 240 + "
    "100) || ']', "
    "'[' || ((i + 1) % 240 + 100) || ']', CASE WHEN i % 3 THEN 700 + i END, CASE WHEN i % 3 THEN "
    "596 - i END, "
    "CASE WHEN i % 3 THEN 'finished' ELSE 'pending' END FROM n;"
    "INSERT INTO settings (code, value, type) VALUES ('theme', 'gold', 'enum');";

TEST_F(StartUpProcess, UpgradeStoppedAnywhereKeepsEveryRow) {
    // Older databases are prepared at version 1 and at versions 1 and 2.
    for (const auto& set : {only({1}), only({1, 2})}) {
        SCOPED_TRACE("an older database at version " + std::to_string(set.back().version));
        dv::test::TempDir older;
        const fs::path file = older.write("belote.db");
        std::vector<std::string> rows;
        {
            auto pool = DbPool::open(file.string()).value();
            ASSERT_TRUE(run_migrations(pool, only({1})));
            auto c = pool.acquire().value();
            ASSERT_TRUE(c->execute_script(kManyOlderRows));
            rows = dump(*c);
            // The dump is taken first, so both starting versions are compared with the same
            // version-1 rows.
            ASSERT_TRUE(run_migrations(*c, set));
        }
        // The limits scale with the file, so they fall at the same points for either older
        // database.
        const rlim_t size = fs::file_size(file);
        std::vector<rlim_t> limits;
        // Limits run from 0 to three times the file size in steps of an eighth of it, which gives
        // 25 limits when the size divides by 8.
        for (rlim_t l = 0; l <= 3 * size; l += size / 8) limits.push_back(l);
        const int stopped =
            stop_and_restart(file, limits, 12, "event theme:init \"gold\"\nok 6\n", rows);
        EXPECT_GE(stopped, 12);
    }
}

// Programs started at once on one new data folder: the first to take the write lock
// applies the migrations, the others wait for it and find nothing to do.
TEST_F(StartUpProcess, ProgramsStartedAtOnceApplyTheMigrationsOnce) {
    for (const int programs : {2, 8}) {
        for (int round = 0; round < 4; ++round) {
            SCOPED_TRACE(std::to_string(programs) + " programs, round " + std::to_string(round));
            dv::test::TempDir data;
            std::vector<pid_t> pids;
            // All programs start before any is waited for, and each writes to its own output slot.
            for (int k = 0; k < programs; ++k) pids.push_back(start(data.path(), std::nullopt, k));
            for (int k = 0; k < programs; ++k) {
                const Ended e = wait_for(pids[static_cast<std::size_t>(k)], data.path(), k);
                EXPECT_TRUE(WIFEXITED(e.status) && WEXITSTATUS(e.status) == 0) << e.status;
                EXPECT_EQ(e.out, "event theme:init \"default\"\nok 0\n");
                EXPECT_EQ(e.err, "");
            }
            auto c = Connection::open(db_file(data.path()).string()).value();
            expect_final_and_sound(c);
            // There is exactly one settings row, however many programs started.
            EXPECT_EQ(count(c, "settings"), 1);
        }
    }
}

TEST_F(MigrateTest, NoFreeConnectionIsThePoolsTimeOut) {
    PoolOptions o;
    o.max_connections = 1;
    o.acquire_timeout = std::chrono::milliseconds(50);
    auto pool = open_pool(o);
    // The pool's only connection stays held, so the runner cannot get one within the 50 ms wait.
    auto held = pool.acquire();
    auto r = run_migrations(pool);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind(), MigrateError::Kind::Database);
    EXPECT_EQ(r.error().message(), "timed out while waiting for a free database connection");
    ASSERT_TRUE(r.error().cause());
    // The error keeps the pool's own timeout as its cause.
    EXPECT_EQ(r.error().cause()->kind(), DbError::Kind::PoolTimedOut);
}

TEST_F(MigrateTest, LedgerThatCannotBeCreated) {
    // 4096 bytes of text stand where the database file should be. The pool still opens, and the
    // engine first rejects the file when the ledger is created.
    const std::string junk(4096, 'x');
    dir_.write("belote.db", junk);
    auto pool = DbPool::open(file_);
    ASSERT_TRUE(pool) << pool.error().message();
    auto r = run_migrations(*pool);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind(), MigrateError::Kind::Database);
    EXPECT_EQ(r.error().message(),
              "error returned from database: (code: 26) file is not a database");
    // The text file is left exactly as it was.
    EXPECT_EQ(dv::test::read_file(file_), junk);
}

}  // namespace
}  // namespace dv::db::test
