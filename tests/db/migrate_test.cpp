#include "db/migrate.hpp"

#include "support/db_fixture.hpp"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <filesystem>
#include <string>
#include <vector>

namespace dv::db::test {
namespace {

namespace fs = std::filesystem;
using dv::test::foreign_keys_of;

std::vector<std::string> strings(Connection& c, std::string_view sql) {
    std::vector<std::string> out;
    auto r = c.query(sql, [&](const Row& row) { out.push_back(row.get_text("v").value()); });
    if (!r) ADD_FAILURE() << r.error().message();
    return out;
}

std::vector<std::string> schema(Connection& c) {
    return strings(c, "SELECT type || ' ' || name AS v FROM sqlite_master WHERE name NOT LIKE 'sqlite_%' ORDER BY name");
}

std::vector<std::string> ledger(Connection& c) {
    return strings(c,
                   "SELECT version || '|' || description || '|' || success || '|' || length(checksum) || '|' || "
                   "(execution_time >= 0) || '|' || typeof(installed_on) AS v FROM schema_migrations ORDER BY version");
}

std::int64_t count(Connection& c, const std::string& table) {
    return c.query_one("SELECT count(*) AS n FROM " + table, [](const Row& r) { return r.get_i64("n"); }).value();
}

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
        const auto stored = dv::test::read_file(fs::path(DV_SOURCE_DIR) / "src/db/migrations" / e.file);
        EXPECT_EQ(m.sql, stored) << e.file;
        // Stored with CR LF line ends, and the checksum covers them.
        EXPECT_NE(stored.find("\r\n"), std::string::npos);
        for (std::size_t p = stored.find('\n'); p != std::string::npos; p = stored.find('\n', p + 1))
            ASSERT_TRUE(p > 0 && stored[p - 1] == '\r') << e.file << " byte " << p;
        unsigned char sum[48];
        unsigned int len = 0;
        EVP_Digest(stored.data(), stored.size(), sum, &len, EVP_sha384(), nullptr);
        ASSERT_EQ(len, 48u);
        EXPECT_TRUE(std::equal(sum, sum + 48, m.checksum.begin())) << e.file;
    }
}

TEST(BuiltinMigrations, NoTransactionMarkerIsTheFirstLine) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"-- no-transaction\r\nPRAGMA foreign_keys = OFF;", true},
        {"-- no-transaction\nSELECT 1;", true},
        {"-- no-transaction", true},
        {"-- no-transactions\r\nSELECT 1;", false},
        {" -- no-transaction\r\nSELECT 1;", false},
        {"SELECT 1;\r\n-- no-transaction\r\n", false},
        {"", false},
    };
    for (const auto& [text, flag] : cases) EXPECT_EQ(make_migration(9, "t", text).no_transaction, flag) << text;
}

TEST_F(MigrateTest, FreshDatabaseGetsTheFinalSchemaAndTheLedger) {
    auto pool = open_pool();
    ASSERT_TRUE(run_migrations(pool));
    auto c = pool.acquire().value();
    EXPECT_EQ(schema(*c), (std::vector<std::string>{
                              "table concours", "index idx_parties_concours_id", "index idx_tables_partie_id",
                              "table participants", "table parties", "table schema_migrations", "table settings",
                              "table tables"}));
    EXPECT_EQ(ledger(*c), (std::vector<std::string>{"1|schema|1|48|1|text", "2|suppression limite tables|1|48|1|text",
                                                    "4|participants foreign key|1|48|1|text"}));
    auto sums = c->query_one("SELECT checksum FROM schema_migrations WHERE version = 4", [](const Row& r) { return r.get_blob("checksum"); });
    EXPECT_TRUE(std::ranges::equal(sums.value(), builtin_migrations()[2].checksum));
    EXPECT_EQ(strings(*c, "SELECT name AS v FROM pragma_table_info('concours') ORDER BY cid"),
              (std::vector<std::string>{"id", "nom", "lieu", "date", "nb_parties", "min_points_equipe",
                                        "donnes_par_partie", "points_par_tour", "total_points_table",
                                        "mode_participation", "mode_tirage", "inscriptions_bloquees", "reglement",
                                        "created_at", "updated_at"}));
    EXPECT_EQ(strings(*c,
                      "SELECT m.name || '.' || f.\"from\" || '->' || f.\"table\" || '.' || f.\"to\" || ' ' || f.on_delete AS v "
                      "FROM sqlite_master m, pragma_foreign_key_list(m.name) f WHERE m.type = 'table' ORDER BY v"),
              (std::vector<std::string>{"participants.concours_id->concours.id CASCADE",
                                        "parties.concours_id->concours.id CASCADE",
                                        "tables.concours_id->concours.id CASCADE",
                                        "tables.partie_id->parties.id CASCADE"}));
    for (const char* t : {"concours", "participants", "parties", "tables", "settings"}) EXPECT_EQ(count(*c, t), 0) << t;
    EXPECT_EQ(foreign_keys_of(*c), 1);
}

TEST_F(MigrateTest, SecondRunAppliesAndWritesNothing) {
    auto pool = migrated_pool();
    const auto before = dv::test::read_file(file_);
    ASSERT_TRUE(run_migrations(pool));
    EXPECT_EQ(dv::test::read_file(file_), before);
}

TEST_F(MigrateTest, ChangedChecksumStopsBeforeTheRest) {
    auto pool = open_pool();
    ASSERT_TRUE(run_migrations(pool, only({1, 2})));
    {
        auto c = pool.acquire().value();
        ASSERT_TRUE(c->execute("UPDATE schema_migrations SET checksum = zeroblob(48) WHERE version = 2"));
        // Stopped between the two rebuilds, the foreign keys name the dropped table.
        ASSERT_TRUE(c->execute("INSERT INTO concours (nom, date, nb_parties, min_points_equipe, donnes_par_partie, "
                               "points_par_tour, total_points_table, mode_participation, mode_tirage) "
                               "VALUES ('C', 'd', 1, 1, 1, 1, 1, 'equipes', 'aleatoire')"));
        auto p = c->execute("INSERT INTO participants (numero, concours_id) VALUES (1, 1)");
        ASSERT_FALSE(p);
        EXPECT_EQ(p.error().message(), "error returned from database: (code: 1) no such table: main.concours_old");
    }
    auto r = run_migrations(pool);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind(), MigrateError::Kind::VersionMismatch);
    EXPECT_EQ(r.error().version(), 2);
    EXPECT_EQ(r.error().message(), "migration 2 was applied to this database but has been modified since");
    auto c = pool.acquire().value();
    EXPECT_EQ(strings(*c, "SELECT CAST(version AS TEXT) AS v FROM schema_migrations ORDER BY version"),
              (std::vector<std::string>{"1", "2"}));
}

TEST_F(MigrateTest, LedgerFromANewerBuildStopsBeforeAnything) {
    auto pool = open_pool();
    {
        auto c = pool.acquire().value();
        ASSERT_TRUE(run_migrations(*c, {}));  // only the ledger
        ASSERT_TRUE(c->execute("INSERT INTO schema_migrations (version, description, success, checksum, execution_time) "
                               "VALUES (7, 'later', TRUE, zeroblob(48), 1), (5, 'later', TRUE, zeroblob(48), 1)"));
    }
    auto r = run_migrations(pool);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind(), MigrateError::Kind::VersionMissing);
    EXPECT_EQ(r.error().version(), 5);
    EXPECT_EQ(r.error().diagnostic(), "VersionMissing(5)");
    auto c = pool.acquire().value();
    EXPECT_EQ(schema(*c), std::vector<std::string>{"table schema_migrations"});
}

TEST_F(MigrateTest, FailedMigrationInTheLedgerStopsBeforeAnything) {
    auto pool = open_pool();
    {
        auto c = pool.acquire().value();
        ASSERT_TRUE(run_migrations(*c, {}));
        ASSERT_TRUE(c->execute("INSERT INTO schema_migrations (version, description, success, checksum, execution_time) "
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
    set.push_back(make_migration(3, "broken", "CREATE TABLE extra (x);\r\nINSERT INTO nowhere VALUES (1);\r\n"));
    auto r = run_migrations(pool, set);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind(), MigrateError::Kind::Execute);
    EXPECT_EQ(r.error().version(), 3);
    EXPECT_EQ(r.error().message(), "migration 3 failed: error returned from database: (code: 1) no such table: nowhere");
    EXPECT_EQ(r.error().diagnostic(),
              "Execute { version: 3, cause: Engine { code: 1, message: \"no such table: nowhere\" } }");
    auto c = pool.acquire().value();
    EXPECT_EQ(count(*c, "sqlite_master WHERE name = 'extra'"), 0);
    EXPECT_EQ(ledger(*c), std::vector<std::string>{"1|schema|1|48|1|text"});
    EXPECT_FALSE(c->in_transaction());
}

// A migration that switches foreign keys off and fails before switching them on again.
const Migration& failing_fk_off() {
    static const Migration m = make_migration(
        7, "fk off", "-- no-transaction\r\nPRAGMA foreign_keys = OFF;\r\nCREATE TABLE done_before (x);\r\n"
                     "INSERT INTO nowhere VALUES (1);\r\nPRAGMA foreign_keys = ON;\r\n");
    return m;
}

TEST_F(MigrateTest, FailingMigrationOutsideATransactionKeepsItsEarlierStatements) {
    auto pool = open_pool();
    auto r = run_migrations(pool, std::span(&failing_fk_off(), 1));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().version(), 7);
    auto c = pool.acquire().value();
    EXPECT_EQ(count(*c, "sqlite_master WHERE name = 'done_before'"), 1);
    EXPECT_EQ(count(*c, "schema_migrations"), 0);
}

TEST_F(MigrateTest, ConnectionGoesBackToThePoolWithForeignKeysOn) {
    // Left alone, the failed migration leaves its connection without foreign keys ...
    {
        auto raw = open_connection();
        ASSERT_FALSE(run_migrations(raw, std::span(&failing_fk_off(), 1)));
        EXPECT_EQ(foreign_keys_of(raw), 0);
    }
    // ... but the pool's run switches them on before giving the connection back.
    PoolOptions one;
    one.max_connections = 1;
    auto pool = open_pool(one);
    ASSERT_FALSE(run_migrations(pool, std::span(&failing_fk_off(), 1)));
    auto c = pool.acquire().value();
    EXPECT_EQ(foreign_keys_of(*c), 1);
}

TEST_F(MigrateTest, RowsSurviveTheRebuilds) {
    auto pool = open_pool();
    ASSERT_TRUE(run_migrations(pool, only({1})));
    const std::string dump_concours =
        "SELECT id || '|' || nom || '|' || ifnull(lieu, '-') || '|' || date || '|' || nb_parties || '|' || "
        "min_points_equipe || '|' || donnes_par_partie || '|' || points_par_tour || '|' || total_points_table || '|' || "
        "mode_participation || '|' || mode_tirage || '|' || inscriptions_bloquees || '|' || ifnull(reglement, '-') || "
        "'|' || created_at || '|' || updated_at AS v FROM concours ORDER BY id";
    const std::string dump_participants =
        "SELECT id || '|' || numero || '|' || ifnull(nom, '-') || '|' || ifnull(joueur1, '-') || '|' || "
        "ifnull(joueur2, '-') || '|' || ifnull(lot, '-') || '|' || concours_id AS v FROM participants ORDER BY id";
    const std::string dump_parties =
        "SELECT id || '|' || concours_id || '|' || numero || '|' || etat || '|' || created_at || '|' || updated_at AS v "
        "FROM parties ORDER BY id";
    const std::string dump_tables =
        "SELECT id || '|' || concours_id || '|' || partie_id || '|' || numero || '|' || equipe_a || '|' || equipe_b || "
        "'|' || ifnull(score_a, '-') || '|' || ifnull(score_b, '-') || '|' || etat AS v FROM tables ORDER BY id";
    std::vector<std::string> before[4];
    {
        auto c = pool.acquire().value();
        ASSERT_TRUE(c->execute_script(
            "INSERT INTO concours (id, nom, lieu, date, nb_parties, min_points_equipe, donnes_par_partie, points_par_tour, "
            "total_points_table, mode_participation, mode_tirage, inscriptions_bloquees, reglement, limite_tables, "
            "created_at, updated_at) VALUES "
            "(3, 'Printemps', 'Salle des fêtes', '2024-04-01', 3, 50, 8, 162, 320, 'equipes', 'classement', 1, 'r', 12, "
            "'2024-03-01 10:00:00', '2024-03-02 11:00:00'),"
            "(8, 'Été', NULL, '2024-07-01', 2, 0, 6, 162, 320, 'individuel', 'aleatoire', 0, NULL, NULL, "
            "'2024-06-01 10:00:00', '2024-06-01 10:00:00');"
            "INSERT INTO participants VALUES (5, 1, NULL, 'Anne', 'Paul', 'jambon', 3), (9, 2, NULL, 'Luc', 'Léa', NULL, 3),"
            "(11, 1, 'Marc', NULL, NULL, NULL, 8);"
            "INSERT INTO parties VALUES (4, 3, 1, 'finished', '2024-04-01 09:00:00', '2024-04-01 09:00:00'),"
            "(6, 8, 1, 'active', '2024-07-01 09:00:00', '2024-07-01 09:00:00');"
            "INSERT INTO tables VALUES (2, 3, 4, 1, '[5]', '[9]', 170, 150, 'finished'),"
            "(7, 8, 6, 1, '[11,12]', '[13,14]', NULL, NULL, 'pending');"));
        before[0] = strings(*c, dump_concours);
        before[1] = strings(*c, dump_participants);
        before[2] = strings(*c, dump_parties);
        before[3] = strings(*c, dump_tables);
    }
    ASSERT_TRUE(run_migrations(pool));
    auto c = pool.acquire().value();
    EXPECT_EQ(strings(*c, dump_concours), before[0]);
    EXPECT_EQ(strings(*c, dump_participants), before[1]);
    EXPECT_EQ(strings(*c, dump_parties), before[2]);
    EXPECT_EQ(strings(*c, dump_tables), before[3]);
    EXPECT_EQ(count(*c, "pragma_table_info('concours') WHERE name = 'limite_tables'"), 0);

    // The next ids follow the largest copied ones.
    ASSERT_TRUE(c->execute("INSERT INTO participants (numero, nom, concours_id) VALUES (2, 'Zoé', 8)"));
    EXPECT_EQ(c->last_insert_rowid(), 12);
    // Deleting a tournament takes exactly its participants, rounds and tables with it.
    ASSERT_TRUE(c->execute("DELETE FROM concours WHERE id = ?", 3));
    EXPECT_EQ(strings(*c, "SELECT CAST(id AS TEXT) AS v FROM participants ORDER BY id"), (std::vector<std::string>{"11", "12"}));
    EXPECT_EQ(strings(*c, "SELECT CAST(id AS TEXT) AS v FROM parties"), std::vector<std::string>{"6"});
    EXPECT_EQ(strings(*c, "SELECT CAST(id AS TEXT) AS v FROM tables"), std::vector<std::string>{"7"});
}

TEST_F(MigrateTest, NoFreeConnectionIsThePoolsTimeOut) {
    PoolOptions o;
    o.max_connections = 1;
    o.acquire_timeout = std::chrono::milliseconds(50);
    auto pool = open_pool(o);
    auto held = pool.acquire();
    auto r = run_migrations(pool);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind(), MigrateError::Kind::Database);
    EXPECT_EQ(r.error().message(), "timed out while waiting for a free database connection");
    EXPECT_EQ(r.error().diagnostic(), "Database(PoolTimedOut)");
}

TEST_F(MigrateTest, LedgerThatCannotBeCreated) {
    const std::string junk(4096, 'x');
    dir_.write("belote.db", junk);
    auto pool = DbPool::open(file_);
    ASSERT_TRUE(pool) << pool.error().message();
    auto r = run_migrations(*pool);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind(), MigrateError::Kind::Database);
    EXPECT_EQ(r.error().message(), "error returned from database: (code: 26) file is not a database");
    EXPECT_EQ(dv::test::read_file(file_), junk);
}

}  // namespace
}  // namespace dv::db::test
