/*
 * Tests the SQLite connection wrapper from end to end. It covers typed reads of columns by name,
 * errors that name the failing column, parameter binding, stepping and rerunning prepared
 * statements, the query helpers and their error types, the statement cache, transactions, and the
 * rules for opening files. The fixture opens a connection through the shared database fixture and
 * fills table t with three rows before each test. Row 1 holds a value of every type, row 2 holds
 * NULL in every non-key column, and row 3 holds a negative integer, empty text, an empty blob and
 * zero.
 */
#include "db/connection.hpp"

#include "support/db_fixture.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace dv::db::test {
namespace {

namespace fs = std::filesystem;

struct ConnectionTest : dv::test::DbFixture {
    // The connection is opened as a member initializer, so it exists before SetUp runs its script
    // on it.
    Connection conn = open_connection();
    void SetUp() override {
        // Row 2 is all NULL and row 3 holds empty values, so the tests can tell NULL apart from
        // empty text or an empty blob.
        ASSERT_TRUE(conn.execute_script(
            "CREATE TABLE t (id INTEGER PRIMARY KEY, n INTEGER, s TEXT, b BLOB, r REAL);"
            "INSERT INTO t VALUES (1, 42, 'quarante-deux', x'0102', 1.5);"
            "INSERT INTO t VALUES (2, NULL, NULL, NULL, NULL);"
            "INSERT INTO t VALUES (3, -7, '', x'', 0);"));
    }
    // Runs `fn` on the row of id `id`.
    template <class F>
    void on_row(std::int64_t id, F fn) {
        // The id binds to the single placeholder, and the lambda adapts fn to the callback form
        // that query takes. A query error fails the test with the engine's message.
        auto r = conn.query("SELECT id, n, s, b, r FROM t WHERE id = ?", id,
                            [&](const Row& row) { fn(row); });
        ASSERT_TRUE(r) << r.error().message();
    }
};

TEST_F(ConnectionTest, ReadsColumnsByNameWithTheirTypes) {
    on_row(1, [](const Row& row) {
        EXPECT_EQ(row.get_i64("n").value(), 42);
        EXPECT_EQ(row.get_opt_i64("n").value(), std::optional<std::int64_t>(42));
        EXPECT_EQ(row.get_text("s").value(), "quarante-deux");
        EXPECT_EQ(row.get_opt_text("s").value(), std::optional<std::string>("quarante-deux"));
        EXPECT_EQ(row.get_blob("b").value(), (std::vector<unsigned char>{1, 2}));
        EXPECT_FALSE(row.is_null("n").value());
        // Out of order reads find the right column too.
        EXPECT_EQ(row.get_i64("id").value(), 1);
        EXPECT_EQ(row.get_text("s").value(), "quarante-deux");
    });
    on_row(2, [](const Row& row) {
        // On a NULL column the optional readers succeed with nullopt instead of failing.
        EXPECT_EQ(row.get_opt_i64("n").value(), std::nullopt);
        EXPECT_EQ(row.get_opt_text("s").value(), std::nullopt);
        EXPECT_TRUE(row.is_null("s").value());
    });
    on_row(3, [](const Row& row) {
        EXPECT_EQ(row.get_i64("n").value(), -7);
        // Empty text reads as an engaged optional holding "", not as NULL.
        EXPECT_EQ(row.get_opt_text("s").value(), std::optional<std::string>(""));
    });
}

template <class T>
DbResult<bool> ok(const DbResult<T>& r) {
    if (!r) return std::unexpected(r.error());
    return true;
}

TEST_F(ConnectionTest, ReadErrorsNameTheColumn) {
    struct Case {
        std::int64_t id;
        std::string column;
        std::function<DbResult<bool>(const Row&, std::string_view)> read;
        DbError expected;
    };
    auto i64 = [](const Row& r, std::string_view c) { return ok(r.get_i64(c)); };
    auto opt_i64 = [](const Row& r, std::string_view c) { return ok(r.get_opt_i64(c)); };
    auto text = [](const Row& r, std::string_view c) { return ok(r.get_text(c)); };
    auto opt_text = [](const Row& r, std::string_view c) { return ok(r.get_opt_text(c)); };
    // The cases cover a missing column, each mismatch between the stored type and the reader's
    // type, and NULL given to a non-optional reader. Each returned error must equal the expected
    // one whole.
    const std::vector<Case> cases = {
        {1, "lot", text, DbError::column_not_found("lot")},
        {1, "lot", opt_i64, DbError::column_not_found("lot")},
        {1, "s", i64, DbError::column_decode("s", "expected INTEGER, found TEXT")},
        {1, "n", opt_text, DbError::column_decode("n", "expected TEXT, found INTEGER")},
        {1, "r", opt_i64, DbError::column_decode("r", "expected INTEGER, found REAL")},
        {1, "b", text, DbError::column_decode("b", "expected TEXT, found BLOB")},
        {2, "n", i64, DbError::column_decode("n", "unexpected NULL, expected INTEGER")},
        {2, "s", text, DbError::column_decode("s", "unexpected NULL, expected TEXT")},
    };
    for (const auto& c : cases) {
        on_row(c.id, [&](const Row& row) {
            auto r = c.read(row, c.column);
            ASSERT_FALSE(r) << c.column;
            EXPECT_EQ(r.error(), c.expected) << r.error().message();
            // Every message must also hold the column name in double quotes, for example "s" in
            // the third case.
            EXPECT_NE(r.error().message().find("\"" + c.column + "\""), std::string::npos)
                << r.error().message();
        });
    }
}

TEST_F(ConnectionTest, DuplicateColumnNamesReadTheFirst) {
    // With two columns named x, the reader must return the first. x = 1 and y = 3 give 1 * 10 + 3
    // = 13, while reading the second x would give 23.
    auto r = conn.query_one("SELECT 1 AS x, 2 AS x, 3 AS y",
                            [](const Row& row) -> DbResult<std::int64_t> {
                                // Reading y first moves the lookup past the second x.
                                auto y = row.get_i64("y");
                                auto x = row.get_i64("x");
                                // If either read fails, a usage error is returned, so the value
                                // check below fails.
                                if (!x || !y) return std::unexpected(DbError::usage("read"));
                                return *x * 10 + *y;
                            });
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, 13);
}

TEST_F(ConnectionTest, BindsEveryParameterKind) {
    // The call binds an empty optional, an engaged optional string and nullptr. Both the empty
    // optional and nullptr must store NULL.
    const std::optional<std::int64_t> none;
    const std::optional<std::string> lot = "bouteille";
    const std::string empty;
    auto n =
        conn.execute("INSERT INTO t (id, n, s, b) VALUES (?, ?, ?, ?)", 10, none, lot, nullptr);
    ASSERT_TRUE(n) << n.error().message();
    // execute returns the number of changed rows, here the one inserted row.
    EXPECT_EQ(*n, 1);
    EXPECT_EQ(conn.last_insert_rowid(), 10);
    // A typed int64 id, an optional of int and an empty string are mixed in one call.
    ASSERT_TRUE(conn.execute("INSERT INTO t (id, n, s) VALUES (?, ?, ?)", std::int64_t{11},
                             std::optional<int>(5), empty));
    ASSERT_TRUE(
        conn.execute("INSERT INTO t (id, s) VALUES (?, ?)", 12, std::optional<std::string>()));

    // For row 10, n and b are both NULL, so the two IS NULL flags add up to 2.
    auto row10 = conn.query_one(
        "SELECT n IS NULL AS n_null, s, b IS NULL AS b_null FROM t WHERE id = 10",
        [](const Row& r) {
            return std::pair(r.get_i64("n_null").value() + r.get_i64("b_null").value(),
                             r.get_text("s").value());
        });
    ASSERT_TRUE(row10);
    EXPECT_EQ(row10->first, 2);
    EXPECT_EQ(row10->second, "bouteille");
    // An empty text stays a text, not NULL.
    auto s11 = conn.query_one("SELECT typeof(s) AS k, n FROM t WHERE id = 11", [](const Row& r) {
        return r.get_text("k").value() + std::to_string(r.get_i64("n").value());
    });
    // typeof gives "text" for the empty string, and n reads back 5.
    EXPECT_EQ(s11.value(), "text5");
    auto s12 = conn.query_one("SELECT typeof(s) AS k FROM t WHERE id = 12",
                              [](const Row& r) { return r.get_text("k"); });
    // An empty optional string binds NULL, whose typeof is "null".
    EXPECT_EQ(s12.value(), "null");
}

TEST_F(ConnectionTest, BindingOutOfRangeIsAnEngineError) {
    auto st = conn.prepare("SELECT ?");
    ASSERT_TRUE(st);
    // Index 2 is past the only placeholder in "SELECT ?", so the engine refuses the binding.
    auto r = st->bind(2, 1);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind(), DbError::Kind::Engine);
    EXPECT_EQ(r.error().code(), 25);  // SQLITE_RANGE
}

TEST_F(ConnectionTest, StatementsStepRowByRowAndRunAgain) {
    auto st = conn.prepare("SELECT id FROM t WHERE id >= ? ORDER BY id");
    ASSERT_TRUE(st);
    // The statement is bound once. The second pass reruns it after the first pass has stepped to
    // its end, so reaching the end must leave it ready to run again with the same binding.
    ASSERT_TRUE(st->bind(1, 2));
    for (int pass = 0; pass < 2; ++pass) {
        std::vector<std::int64_t> ids;
        for (;;) {
            auto r = st->step();
            ASSERT_TRUE(r);
            // An empty optional marks the end of the rows; otherwise step holds the current row.
            if (!*r) break;
            ids.push_back((*r)->get_i64("id").value());
        }
        EXPECT_EQ(ids, (std::vector<std::int64_t>{2, 3})) << "pass " << pass;
    }
}

TEST_F(ConnectionTest, QueryHelpers) {
    std::vector<std::string> seen;
    auto all = conn.query("SELECT id FROM t ORDER BY id DESC", [&](const Row& r) {
        seen.push_back(std::to_string(r.get_i64("id").value()));
    });
    ASSERT_TRUE(all);
    EXPECT_EQ(seen, (std::vector<std::string>{"3", "2", "1"}));

    // A callback error stops the walk and comes back as it is.
    int calls = 0;
    // Rows come in id order. Row 1 has text and row 2 has NULL, so the second call fails and no
    // third call is made.
    auto stopped = conn.query("SELECT s FROM t ORDER BY id", [&](const Row& r) -> DbResult<void> {
        ++calls;
        auto s = r.get_text("s");
        if (!s) return std::unexpected(s.error());
        return {};
    });
    ASSERT_FALSE(stopped);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(stopped.error(), DbError::column_decode("s", "unexpected NULL, expected TEXT"));

    // query_one treats zero rows as the row_not_found error, while query_optional below gives an
    // empty optional for the same query.
    auto missing = conn.query_one("SELECT id FROM t WHERE id = ?", 99,
                                  [](const Row& r) { return r.get_i64("id"); });
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), DbError::row_not_found());

    auto none = conn.query_optional("SELECT id FROM t WHERE id = ?", 99,
                                    [](const Row& r) { return r.get_i64("id"); });
    ASSERT_TRUE(none);
    EXPECT_EQ(*none, std::nullopt);
    auto some = conn.query_optional("SELECT id FROM t WHERE id = ?", 3,
                                    [](const Row& r) { return r.get_i64("id"); });
    EXPECT_EQ(some.value(), std::optional<std::int64_t>(3));

    auto changed = conn.execute("UPDATE t SET n = 0 WHERE id <> ?", 1);
    // Rows 2 and 3 have an id other than 1, so two rows change.
    EXPECT_EQ(changed.value(), 2);
    // A read right after a write changed nothing.
    EXPECT_EQ(conn.execute("SELECT id FROM t").value(), 0);
}

// The error type of the callback is the error type of the helper.
struct OtherError {
    std::string text;
    // This constructor is implicit, so a DbError from preparing or running the query converts into
    // the helper's OtherError and keeps its message text.
    OtherError(DbError e) : text(e.message()) {}
    // This one is explicit, so the callback builds its own errors on purpose.
    explicit OtherError(std::string t) : text(std::move(t)) {}
};

TEST_F(ConnectionTest, HelpersCarryTheCallersErrorType) {
    // Row 2 has a NULL s, so the callback's own "vide" error comes back unchanged.
    auto mapped = conn.query_one("SELECT s FROM t WHERE id = 2",
                                 [](const Row& r) -> std::expected<std::string, OtherError> {
                                     auto s = r.get_opt_text("s");
                                     if (!s) return std::unexpected(OtherError(s.error()));
                                     if (!*s)
                                         return std::unexpected(OtherError(std::string("vide")));
                                     return **s;
                                 });
    static_assert(std::is_same_v<decltype(mapped), std::expected<std::string, OtherError>>);
    ASSERT_FALSE(mapped);
    EXPECT_EQ(mapped.error().text, "vide");

    // The unknown column fails in the engine before any row reaches the callback. That DbError
    // reaches the caller through OtherError's implicit constructor.
    auto bad_sql = conn.query_one("SELECT nope FROM t",
                                  [](const Row&) -> std::expected<int, OtherError> { return 1; });
    ASSERT_FALSE(bad_sql);
    EXPECT_EQ(bad_sql.error().text, "error returned from database: (code: 1) no such column: nope");
}

TEST_F(ConnectionTest, PrepareRefusesEmptyOrSeveralStatements) {
    // Each of these is a usage error: empty text, only a semicolon, only a comment, and two
    // statements with or without a comment between them. Trailing whitespace or comments after a
    // single statement are accepted below.
    for (std::string_view sql :
         {"", "  ;", "-- rien", "SELECT 1; SELECT 2", "SELECT 1; -- puis\nSELECT 2"}) {
        auto st = conn.prepare(sql);
        ASSERT_FALSE(st) << sql;
        EXPECT_EQ(st.error().kind(), DbError::Kind::Usage) << sql;
    }
    EXPECT_TRUE(conn.prepare("SELECT 1;  \r\n"));
    EXPECT_TRUE(conn.prepare("SELECT 1; -- une remarque\r\n/* une autre */"));
}

// The statements the connection holds prepared, in use or cached.
std::size_t prepared_statements(const Connection& c) {
    // sqlite3_next_stmt walks every statement still open on the database handle, whether it is in
    // use or held by the cache.
    std::size_t n = 0;
    for (sqlite3_stmt* s = sqlite3_next_stmt(c.handle(), nullptr); s != nullptr;
         s = sqlite3_next_stmt(c.handle(), s))
        ++n;
    return n;
}

TEST_F(ConnectionTest, StatementCacheReusesAndBoundsItsStatements) {
    // The count is taken first, so the checks below measure only what this test adds.
    const auto before = prepared_statements(conn);
    sqlite3_stmt* first = nullptr;
    {
        auto st = conn.prepare("SELECT id FROM t WHERE id = ?");
        ASSERT_TRUE(st);
        first = st->handle();
        // The same text while the first is still in use gets its own statement.
        auto again = conn.prepare("SELECT id FROM t WHERE id = ?");
        ASSERT_TRUE(again);
        EXPECT_NE(again->handle(), first);
        ASSERT_TRUE(st->bind(1, 1));
        auto r = st->step();
        ASSERT_TRUE(r && *r);
    }
    {
        // The first statement went back to the cache when its block ended, so preparing the same
        // text now returns its handle.
        auto st = conn.prepare("SELECT id FROM t WHERE id = ?");
        ASSERT_TRUE(st);
        EXPECT_EQ(st->handle(), first);
        // Returned to the cache reset and without its bindings: id = NULL matches nothing.
        auto r = st->step();
        ASSERT_TRUE(r);
        EXPECT_FALSE(*r);
    }
    // Of the two statements prepared for the same text, only one stays open once both are
    // released.
    EXPECT_EQ(prepared_statements(conn), before + 1);
    // 150 different texts pass through the cache, after which the open statements settle at
    // exactly 100.
    for (int i = 0; i < 150; ++i) ASSERT_TRUE(conn.execute("SELECT " + std::to_string(i)));
    EXPECT_EQ(prepared_statements(conn), 100u);
}

TEST_F(ConnectionTest, TransactionRollsBackWhenDroppedAndKeepsWhenCommitted) {
    // This counts through the connection itself, so it sees the uncommitted changes of an open
    // transaction.
    auto count = [&] {
        return conn
            .query_one("SELECT count(*) AS c FROM t", [](const Row& r) { return r.get_i64("c"); })
            .value();
    };
    {
        // When tx goes out of scope without a commit, the delete is rolled back and all three rows
        // return.
        auto tx = conn.begin();
        ASSERT_TRUE(tx);
        ASSERT_TRUE((*tx)->execute("DELETE FROM t"));
        EXPECT_EQ(count(), 0);
        EXPECT_TRUE(conn.in_transaction());
    }
    EXPECT_FALSE(conn.in_transaction());
    EXPECT_EQ(count(), 3);
    {
        auto tx = conn.begin();
        ASSERT_TRUE(tx);
        // This write goes through conn rather than tx. Both use the same connection, so the delete
        // belongs to the open transaction and is kept by its commit.
        ASSERT_TRUE(conn.execute("DELETE FROM t WHERE id = 1"));
        ASSERT_TRUE(tx->commit());
        EXPECT_FALSE(tx->active());
        // A second commit fails once the transaction is no longer active.
        EXPECT_FALSE(tx->commit());
    }
    EXPECT_EQ(count(), 2);
    {
        auto tx = conn.begin();
        ASSERT_TRUE(tx);
        ASSERT_TRUE(conn.execute("DELETE FROM t"));
        // After an explicit rollback, the end of scope changes nothing more, so the count stays at
        // 2.
        ASSERT_TRUE(tx->rollback());
    }
    EXPECT_EQ(count(), 2);
    // Nested transactions are the engine's error.
    auto tx = conn.begin();
    ASSERT_TRUE(tx);
    // Calling begin while tx is open returns the engine's error instead of nesting.
    auto nested = conn.begin();
    ASSERT_FALSE(nested);
    EXPECT_EQ(
        nested.error().message(),
        "error returned from database: (code: 1) cannot start a transaction within a transaction");
}

TEST_F(ConnectionTest, ForeignKeysAreOnOnceOpened) {
    auto fk = conn.query_one("PRAGMA foreign_keys",
                             [](const Row& r) { return r.get_i64("foreign_keys"); });
    EXPECT_EQ(fk.value(), 1);
    // An option switches foreign keys off, and a second connection on the same file then reads 0.
    auto off = open_connection(ConnectionOptions{.foreign_keys = false});
    EXPECT_EQ(
        off.query_one("PRAGMA foreign_keys", [](const Row& r) { return r.get_i64("foreign_keys"); })
            .value(),
        0);
}

TEST(ConnectionOpen, NeverCreatesAMissingFile) {
    // Opening without options must not create the file. It fails with the engine's cannot-open
    // error and leaves nothing on disk.
    dv::test::TempDir dir;
    const auto path = dir.file("absent.db");
    auto c = Connection::open(path.string());
    ASSERT_FALSE(c);
    EXPECT_EQ(c.error().code(), 14);  // SQLITE_CANTOPEN
    EXPECT_EQ(c.error().message(),
              "error returned from database: (code: 14) unable to open database file");
    EXPECT_FALSE(fs::exists(path));

    // The create_if_missing option is what allows open to create the file.
    auto created = Connection::open(path.string(), ConnectionOptions{.create_if_missing = true});
    EXPECT_TRUE(created);
    EXPECT_TRUE(fs::exists(path));
}

TEST(ConnectionOpen, PathIsTakenLiterally) {
    dv::test::TempDir dir;
    // Names SQLite would otherwise read as a URI or as the in-memory database.
    for (std::string name : {"file:belote.db?mode=memory", ":memory:", "a%20b.db"}) {
        const auto cwd = fs::current_path();
        // The relative name is opened from inside the temporary folder, so the database is the
        // file written there. The working folder is restored before the size check.
        fs::current_path(dir.path());
        dir.write(name);
        auto c = Connection::open(name);
        ASSERT_TRUE(c) << name << ": " << c.error().message();
        ASSERT_TRUE(c->execute_script("CREATE TABLE marker (x)"));
        fs::current_path(cwd);
        // A nonzero size shows that the table was written into that very file.
        EXPECT_GT(fs::file_size(dir.file(name)), 0u) << name;
    }
}

TEST(ConnectionOpen, FileThatIsNotADatabase) {
    dv::test::TempDir dir;
    const std::string junk = "Ceci n'est pas une base de données SQLite, juste du texte.\n";
    const auto path = dir.write("belote.db", junk);
    auto c = Connection::open(path.string());
    // The error may come from open or only from the first read, so either is accepted. Either way,
    // the file must remain byte for byte unchanged.
    DbError err = c ? c->execute("SELECT count(*) FROM sqlite_master").error() : c.error();
    EXPECT_EQ(err.code(), 26);  // SQLITE_NOTADB
    EXPECT_EQ(err.message(), "error returned from database: (code: 26) file is not a database");
    EXPECT_EQ(dv::test::read_file(path), junk);
}

TEST(ConnectionOpen, MemoryDatabase) {
    auto c = Connection::open_memory();
    ASSERT_TRUE(c);
    ASSERT_TRUE(c->execute_script("CREATE TABLE x (a); INSERT INTO x VALUES (1);"));
    EXPECT_EQ(c->query_one("SELECT a FROM x", [](const Row& r) { return r.get_i64("a"); }).value(),
              1);
}

}  // namespace
}  // namespace dv::db::test
