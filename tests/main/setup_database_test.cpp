/*
 * Runs setup_database end to end against real folders and database files in a temporary directory,
 * with a Recorder in the host's place that captures each emitted event, registered pool and
 * reported line in call order. Most tests run a start once or twice, then reopen the file with a
 * plain connection to check the migration ledger, the settings row or the folder modes. The
 * failure tests check that a fatal start gives a message and a cause while nothing is emitted or
 * registered. The migration and lock tests check that the start still succeeds and reports what
 * went wrong.
 */
#include "main/setup_database.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "db/connection.hpp"
#include "db/migrate.hpp"
#include "support/temp_dir.hpp"
#include "support/value_of.hpp"

namespace dv {
namespace {

using dv::test::value_of;

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// What the task did to its host, in order.
struct Recorder {
    // One entry per host callback, "emit" or "register", in the order they ran, so a test can
    // check that the event comes before the registration.
    std::vector<std::string> calls;
    // Each event as name and payload, copied out of the string_views into owned strings.
    std::vector<std::pair<std::string, std::string>> events;
    // Pools handed to the register callback, which the tests compare with the pool that
    // setup_database returns.
    std::vector<std::shared_ptr<db::DbPool>> pools;
    // Lines given to the report callback; the migration tests expect each to start with "Migration
    // error: ".
    std::vector<std::string> reports;

    // Both lambdas capture this, so the Recorder must outlive every use of the host it returns.
    SetupHost host() {
        return SetupHost{[this](std::string_view e, std::string_view payload) {
                             calls.push_back("emit");
                             events.emplace_back(std::string(e), std::string(payload));
                         },
                         [this](std::shared_ptr<db::DbPool> p) {
                             calls.push_back("register");
                             pools.push_back(std::move(p));
                         }};
    }

    // The environment lookup reads only from vars, and a name absent from the map gives nullopt,
    // so an empty map is an environment with none of the variables the start looks for.
    SetupOptions options(std::map<std::string, std::string> vars) {
        SetupOptions o;
        o.env = [vars = std::move(vars)](const char* name) -> std::optional<std::string> {
            auto it = vars.find(name);
            if (it == vars.end()) return std::nullopt;
            return it->second;
        };
        o.separator = '/';
        // Captures this as host() does; MigrationErrorGoesToTheErrorOutput sets this to nullptr to
        // test the standard error route instead.
        o.report = [this](std::string_view line) { reports.emplace_back(line); };
        return o;
    }

    // A start whose only environment variable is LOCALAPPDATA, with a fresh host and fresh options
    // from this Recorder.
    auto run(const std::string& local_app_data) {
        return setup_database(host(), options({{"LOCALAPPDATA", local_app_data}}));
    }
};

// Where the tests expect the start to put the database: three levels below the given root.
fs::path db_file(const fs::path& root) {
    return root / "Donnevale" / "db" / "belote.db";
}

// A plain connection to look at (or prepare) a database file.
db::Connection open_file(const fs::path& p) {
    auto c = db::Connection::open(p.string());
    EXPECT_TRUE(c) << c.error().message();
    return std::move(*c);
}

std::vector<std::string> settings_rows(db::Connection& c) {
    std::vector<std::string> rows;
    // coalesce turns a NULL type into the text NULL, so every row prints as code=value/type, for
    // example theme=default/enum.
    auto r = c.query("SELECT code, value, coalesce(type, 'NULL') AS type FROM settings ORDER BY id",
                     [&](const db::Row& row) {
                         rows.push_back(value_of(row.get_text("code")) + "=" +
                                        value_of(row.get_text("value")) + "/" +
                                        value_of(row.get_text("type")));
                     });
    EXPECT_TRUE(r) << r.error().message();
    return rows;
}

std::vector<std::int64_t> ledger_versions(db::Connection& c) {
    std::vector<std::int64_t> v;
    auto r = c.query("SELECT version FROM schema_migrations ORDER BY version",
                     [&](const db::Row& row) { v.push_back(*row.get_i64("version")); });
    EXPECT_TRUE(r) << r.error().message();
    return v;
}

TEST(SetupDatabaseTest, FirstStartCreatesEverything) {
    test::TempDir dir;
    Recorder rec;
    // The result holds the pool; on failure error().text() gives the message and its cause for the
    // failure output.
    auto pool = rec.run(dir.path().string());
    ASSERT_TRUE(pool) << pool.error().text();

    ASSERT_TRUE(fs::is_regular_file(db_file(dir.path())));
    // One event, then one registration, and nothing else.
    EXPECT_THAT(rec.calls, ElementsAre("emit", "register"));
    EXPECT_THAT(rec.events,
                ElementsAre(std::pair<std::string, std::string>("theme:init", "\"default\"")));
    ASSERT_EQ(rec.pools.size(), 1u);
    // The registered pool and the returned pool are the same shared object.
    EXPECT_EQ(rec.pools[0], *pool);
    EXPECT_TRUE(rec.reports.empty());
    // The connection opened at start stays in the pool for the first commands.
    EXPECT_GE((*pool)->idle_count(), 1u);

    auto c = open_file(db_file(dir.path()));
    // A first start leaves ledger versions 1, 2 and 4; there is no 3.
    EXPECT_THAT(ledger_versions(c), ElementsAre(1, 2, 4));
    EXPECT_THAT(settings_rows(c), ElementsAre("theme=default/enum"));
}

// What the start makes is its owner's alone; a folder that was there keeps its mode
// (one shared on purpose stays shared).
TEST(SetupDatabaseTest, WhatTheStartMakesIsForItsOwnerAlone) {
    // Masking with perms::all drops the set-id and sticky bits, so the result compares directly
    // with octal literals such as 0700.
    const auto mode = [](const fs::path& p) {
        return static_cast<int>(fs::status(p).permissions() & fs::perms::all);
    };
    // The cases are a fresh root; folders made beforehand at 0775, which keep that mode while the
    // new file still gets 0600; and a root that does not exist yet, which the start makes at 0700.
    struct Case {
        std::string name;
        std::string root;                       // under the test's folder
        std::vector<std::string> there_before;  // made 0775 first, under the root
        std::map<std::string, int> modes;       // "" is the root
    } cases[] = {
        {"a first start",
         "",
         {},
         {{"Donnevale", 0700}, {"Donnevale/db", 0700}, {"Donnevale/db/belote.db", 0600}}},
        {"a data folder made before",
         "",
         {"Donnevale", "Donnevale/db"},
         {{"Donnevale", 0775}, {"Donnevale/db", 0775}, {"Donnevale/db/belote.db", 0600}}},
        {"a root folder still to make", "local", {}, {{"", 0700}, {"Donnevale", 0700}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const fs::path root = dir.path() / c.root;
        for (const std::string& f : c.there_before) {
            // create_directory makes one level only, so there_before lists each parent before its
            // children.
            fs::create_directory(root / f);
            // Set explicitly, because otherwise the umask would decide the mode of the folder made
            // here.
            fs::permissions(root / f, fs::perms(0775));
        }
        // A fresh Recorder for each case; only the success of the start matters here.
        ASSERT_TRUE(Recorder().run(root.string()));
        for (const auto& [name, expected] : c.modes)
            EXPECT_EQ(mode(name.empty() ? root : root / name), expected) << name;
    }
}

TEST(SetupDatabaseTest, LaterStartReusesTheFileAndItsTheme) {
    test::TempDir dir;
    {
        Recorder first;
        ASSERT_TRUE(first.run(dir.path().string()));
    }
    std::string before_settings;
    {
        auto c = open_file(db_file(dir.path()));
        // The value has a space, a non-ASCII letter and quotes, to check that it is passed on and
        // JSON-escaped and not checked against a theme list.
        ASSERT_TRUE(c.execute("UPDATE settings SET value = 'néon \"x\"' WHERE code = 'theme'"));
        // A tournament row that must survive the second start, which shows the later start does
        // not recreate the schema.
        ASSERT_TRUE(c.execute(
            "INSERT INTO concours (nom, date, nb_parties, min_points_equipe, donnes_par_partie,"
            " points_par_tour, total_points_table, mode_participation, mode_tirage)"
            " VALUES ('Gardé', 'd', 4, 70, 12, 162, 1944, 'equipes', 'classement')"));
        // Timestamp, value and type are joined into one string, so one comparison shows that the
        // second start rewrote none of them.
        before_settings =
            value_of(c.query_one("SELECT updated_at || value || type AS s FROM settings",
                                 [](const db::Row& r) { return r.get_text("s"); }));
    }
    Recorder second;
    auto pool = second.run(dir.path().string());
    ASSERT_TRUE(pool) << pool.error().text();
    // A stored value outside the theme list is carried unchanged.
    EXPECT_THAT(second.events, ElementsAre(std::pair<std::string, std::string>(
                                   "theme:init", "\"néon \\\"x\\\"\"")));
    EXPECT_TRUE(second.reports.empty());

    auto c = open_file(db_file(dir.path()));
    EXPECT_EQ(value_of(c.query_one("SELECT updated_at || value || type AS s FROM settings",
                                   [](const db::Row& r) { return r.get_text("s"); })),
              before_settings);
    EXPECT_EQ(value_of(c.query_one("SELECT nom FROM concours",
                                   [](const db::Row& r) { return r.get_text("nom"); })),
              "Gardé");
    // A later start applies no new migration.
    EXPECT_THAT(ledger_versions(c), ElementsAre(1, 2, 4));
}

// A stored theme that does not read as text is a failed read: "default" is
// announced and the stored row is left as it was.
TEST(SetupDatabaseTest, StoredThemeThatIsNotTextGivesTheDefault) {
    // Two stored values that do not read as text: a blob, and a text value whose bytes are not
    // valid UTF-8.
    const struct {
        const char* what;
        const char* value_sql;
    } cases[] = {
        {"a blob", "x'64656661756c74'"},
        {"bytes that are not UTF-8", "CAST(x'66E97465' AS TEXT)"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        test::TempDir dir;
        ASSERT_TRUE(Recorder().run(dir.path().string()));
        // hex() and typeof() show the stored bytes and storage class exactly, and updated_at shows
        // any touch, so any rewrite of the row changes the dump.
        const std::string dump =
            "SELECT hex(value) || typeof(value) || updated_at AS s FROM settings";
        std::string before;
        {
            auto c = open_file(db_file(dir.path()));
            // The literal is pasted into the SQL, not bound, so the blob literal and the CAST keep
            // their storage class.
            ASSERT_TRUE(c.execute(std::string("UPDATE settings SET value = ") + k.value_sql +
                                  " WHERE code = 'theme'"));
            before = value_of(c.query_one(dump, [](const db::Row& r) { return r.get_text("s"); }));
        }
        Recorder rec;
        ASSERT_TRUE(rec.run(dir.path().string()));
        // The fallback theme is announced even though the stored row cannot be read.
        EXPECT_THAT(rec.events,
                    ElementsAre(std::pair<std::string, std::string>("theme:init", "\"default\"")));
        auto c = open_file(db_file(dir.path()));
        EXPECT_EQ(value_of(c.query_one(dump, [](const db::Row& r) { return r.get_text("s"); })),
                  before);
    }
}

TEST(SetupDatabaseTest, ExistingEmptyFileGetsTheSchema) {
    test::TempDir dir;
    fs::create_directories(dir.path() / "Donnevale" / "db");
    // An existing file that holds no database yet: the start must lay the schema into it instead
    // of refusing it.
    dir.write("Donnevale/db/belote.db");
    Recorder rec;
    ASSERT_TRUE(rec.run(dir.path().string()));
    auto c = open_file(db_file(dir.path()));
    EXPECT_THAT(ledger_versions(c), ElementsAre(1, 2, 4));
    EXPECT_THAT(settings_rows(c), ElementsAre("theme=default/enum"));
}

TEST(SetupDatabaseTest, PathIsTakenLiterally) {
    test::TempDir dir;
    // A SQLite URI gives meaning to a percent escape, a query and a fragment; here they must stay
    // part of the folder name.
    const fs::path root = dir.path() / "a%41b?mode=ro#x";
    Recorder rec;
    ASSERT_TRUE(rec.run(root.string()));
    EXPECT_TRUE(fs::is_regular_file(db_file(root)));
    // This is the name a percent-decoding open that cuts at ? would use instead.
    EXPECT_FALSE(fs::exists(dir.path() / "aAb"));
    // A non-empty file shows that the schema was written to this path.
    EXPECT_GT(fs::file_size(db_file(root)), 0u);
}

TEST(SetupDatabaseTest, FallsBackToTheXdgDataFolder) {
    test::TempDir dir;
    Recorder rec;
    // There is no LOCALAPPDATA, and HOME names a folder that does not exist, so a success here can
    // only come through XDG_DATA_HOME.
    auto pool = setup_database(rec.host(), rec.options({{"XDG_DATA_HOME", dir.path().string()},
                                                        {"HOME", "/nonexistent-home"}}));
    ASSERT_TRUE(pool) << pool.error().text();
    EXPECT_TRUE(fs::is_regular_file(db_file(dir.path())));
}

// The fatal failures: the message, and nothing emitted or registered.
void expect_fatal(Recorder& rec,
                  const std::expected<std::shared_ptr<db::DbPool>, StartupFailure>& r,
                  const std::string& message) {
    // Fatal means no pool, a non-empty cause, and text() built as the message, a colon and a
    // space, then the cause.
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, message);
    EXPECT_FALSE(r.error().cause.empty());
    EXPECT_EQ(r.error().text(), message + ": " + r.error().cause);
    // calls records both emit and register, so an empty list shows that neither callback ran.
    EXPECT_TRUE(rec.calls.empty());
}

TEST(SetupDatabaseFailureTest, NoApplicationDataFolder) {
    test::TempDir dir;
    Recorder rec;
    // Empty environment: no lookup finds anything.
    auto r = setup_database(rec.host(), rec.options({}));
    expect_fatal(rec, r, "Impossible de récupérer LOCALAPPDATA");
    // A value made of invalid bytes fails with the same message, and its cause names the unicode
    // problem.
    auto bad = setup_database(rec.host(), rec.options({{"LOCALAPPDATA", "\xff\xfe"}}));
    expect_fatal(rec, bad, "Impossible de récupérer LOCALAPPDATA");
    EXPECT_THAT(bad.error().cause, HasSubstr("unicode"));
}

TEST(SetupDatabaseFailureTest, FileWhereAFolderBelongs) {
    // A plain file where either folder level belongs: both give the same message, and the file's
    // content is left untouched.
    for (const char* blocker : {"Donnevale", "Donnevale/db"}) {
        SCOPED_TRACE(blocker);
        test::TempDir dir;
        fs::create_directories(dir.path() / "Donnevale");
        // For the top level, the folder just made is removed so the file can take its place; for
        // db, that folder stays as the parent.
        if (std::string(blocker) == "Donnevale") fs::remove(dir.path() / "Donnevale");
        dir.write(blocker, "keep me");
        Recorder rec;
        expect_fatal(rec, rec.run(dir.path().string()), "Impossible de créer le dossier db");
        EXPECT_EQ(test::read_file(dir.file(blocker)), "keep me");
    }
}

TEST(SetupDatabaseFailureTest, ReadOnlyFolder) {
    test::TempDir dir;
    // Permissions do not hold back root; /proc refuses new folders to everyone.
    fs::path root = dir.path() / "ro";
    if (geteuid() == 0) {
        root = "/proc";
    } else {
        fs::create_directories(root);
        // Read and execute without write: the folder can be listed and entered, but nothing can be
        // made in it.
        fs::permissions(root, fs::perms::owner_read | fs::perms::owner_exec);
    }
    Recorder rec;
    expect_fatal(rec, rec.run(root.string()), "Impossible de créer le dossier db");
    // The failed start left no partial folder behind.
    EXPECT_FALSE(fs::exists(root / "Donnevale"));
}

TEST(SetupDatabaseFailureTest, ReadOnlyDbFolderWithoutTheFile) {
    test::TempDir dir;
    const fs::path folder = dir.path() / "Donnevale" / "db";
    fs::create_directories(folder.parent_path());
    if (geteuid() == 0) {
        // For root, a db folder that is /proc: no file can be made there.
        fs::create_directory_symlink("/proc", folder);
    } else {
        fs::create_directory(folder);
        fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
    }
    Recorder rec;
    // The folders exist, so the failure comes at the file, with its own message.
    expect_fatal(rec, rec.run(dir.path().string()), "Impossible de créer le fichier belote.db");
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_FALSE(fs::exists(folder / "belote.db"));
}

TEST(SetupDatabaseFailureTest, FileThatIsNotADatabase) {
    test::TempDir dir;
    fs::create_directories(dir.path() / "Donnevale" / "db");
    // Non-empty junk, so the open cannot take it for a fresh database.
    const std::string junk(4096, 'x');
    dir.write("Donnevale/db/belote.db", junk);
    Recorder rec;
    auto r = rec.run(dir.path().string());
    expect_fatal(rec, r, "Impossible d\u2019ouvrir SQLite");
    EXPECT_THAT(r.error().cause, HasSubstr("file is not a database"));
    // The failed open neither truncated nor rewrote the file.
    EXPECT_EQ(test::read_file(db_file(dir.path())), junk);
}

TEST(SetupDatabaseFailureTest, FolderWhereTheFileBelongs) {
    test::TempDir dir;
    // create_directories makes the database path itself a folder.
    fs::create_directories(dir.path() / "Donnevale" / "db" / "belote.db");
    Recorder rec;
    expect_fatal(rec, rec.run(dir.path().string()), "Impossible d\u2019ouvrir SQLite");
    EXPECT_TRUE(fs::is_directory(db_file(dir.path())));
}

TEST(SetupDatabaseFailureTest, FatalMessageEndsTheProcessWith101) {
    // Earlier tests leave pool threads behind: re-execute instead of a bare fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Calls the exit path directly: it must write the message, a colon and a space, the cause and
    // one newline to stderr, then exit with 101.
    EXPECT_EXIT(exit_on_startup_failure(StartupFailure{"Impossible de créer le dossier db",
                                                       "N’est pas un dossier (os error 20)"}),
                ::testing::ExitedWithCode(101),
                "^Impossible de créer le dossier db: N’est pas un dossier \\(os error 20\\)\n$");

    // The whole road as the program's entry takes it.
    EXPECT_EXIT(
        {
            Recorder rec;
            auto r = setup_database(rec.host(), rec.options({}));
            if (!r) exit_on_startup_failure(r.error());
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(101), "^Impossible de récupérer LOCALAPPDATA: .+\n$");

    // The task run on the runtime while the entry waits: a failure it answers, and
    // an exception it throws, end the start alike instead of leaving it waiting.
    struct Case {
        const char* what;
        std::function<StartupOutcome()> task;
        const char* line;
    };
    // Each task runs through run_startup_task in a child process. An answered failure prints its
    // own text, a std::exception prints its what() after a fixed prefix, and any other throw
    // prints a fixed fallback; all exit with 101.
    const std::vector<Case> cases{
        {"answered failure",
         [] {
             return StartupOutcome(
                 std::unexpected(StartupFailure{"Impossible d'ouvrir la base", "disk I/O error"}));
         },
         "^Impossible d'ouvrir la base: disk I/O error\n$"},
        {"exception", []() -> StartupOutcome { throw std::runtime_error("plus de mémoire"); },
         "^Échec du démarrage: plus de mémoire\n$"},
        {"other throw", []() -> StartupOutcome { throw 42; },
         "^Échec du démarrage: erreur inattendue\n$"},
    };
    for (const Case& c : cases) {
        EXPECT_EXIT(
            {
                run_startup_task(c.task);
                std::_Exit(0);
            },
            ::testing::ExitedWithCode(101), c.line)
            << c.what;
    }
    // The success path: the child exits with 7 only if the returned pool matches the single
    // registered one, so any other outcome, 101 included, fails the check.
    EXPECT_EXIT(
        {
            int code = 1;
            {
                // The child's own folder: gone before it exits, which skips every destructor.
                test::TempDir dir;
                Recorder rec;
                auto pool = run_startup_task([&] { return rec.run(dir.path().string()); });
                code = pool && rec.pools.size() == 1 && rec.pools[0] == pool ? 7 : 1;
            }
            std::_Exit(code);
        },
        ::testing::ExitedWithCode(7), "")
        << "a task that succeeds gives its pool";
}

// Migration failures are reported, and the start goes on.
TEST(SetupDatabaseMigrationTest, LedgerFromANewerBuild) {
    test::TempDir dir;
    {
        Recorder first;
        ASSERT_TRUE(first.run(dir.path().string()));
        auto c = open_file(db_file(dir.path()));
        // settings holds a single row, so this sets the theme; the event later shows that the
        // stored value was still read after the migration error.
        ASSERT_TRUE(c.execute("UPDATE settings SET value = 'gold'"));
        // A ledger row for version 5, beyond what this build applies; the start must report it
        // with a message that contains that number.
        ASSERT_TRUE(
            c.execute("INSERT INTO schema_migrations (version, description, success, checksum, "
                      "execution_time)"
                      " VALUES (5, 'later', 1, x'00', 1)"));
    }
    Recorder rec;
    auto pool = rec.run(dir.path().string());
    ASSERT_TRUE(pool) << pool.error().text();
    // Exactly one report, yet the start still succeeds and both callbacks run in order.
    ASSERT_EQ(rec.reports.size(), 1u);
    EXPECT_THAT(rec.reports[0], StartsWith("Migration error: "));
    EXPECT_THAT(rec.reports[0], HasSubstr("5"));
    EXPECT_THAT(rec.events,
                ElementsAre(std::pair<std::string, std::string>("theme:init", "\"gold\"")));
    EXPECT_THAT(rec.calls, ElementsAre("emit", "register"));
    auto c = open_file(db_file(dir.path()));
    // The unknown version stays in the ledger; the start does not delete it.
    EXPECT_THAT(ledger_versions(c), ElementsAre(1, 2, 4, 5));
}

TEST(SetupDatabaseMigrationTest, NoSchemaLeavesTheDefaultThemeUnwritten) {
    test::TempDir dir;
    fs::create_directories(dir.path() / "Donnevale" / "db");
    {
        // create_if_missing lets this open make the file, which the test fills by hand before any
        // start.
        auto c = db::Connection::open(db_file(dir.path()).string(), {.create_if_missing = true});
        ASSERT_TRUE(c);
        // A ledger that claims version 99 and no settings table: the migration step fails, and the
        // start must then announce the default theme without creating settings.
        ASSERT_TRUE(c->execute_script(
            "CREATE TABLE schema_migrations (version BIGINT PRIMARY KEY, description TEXT NOT NULL,"
            " installed_on TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP, success BOOLEAN NOT NULL,"
            " checksum BLOB NOT NULL, execution_time BIGINT NOT NULL);"
            "INSERT INTO schema_migrations VALUES (99, 'x', CURRENT_TIMESTAMP, 1, x'00', 1);"));
    }
    Recorder rec;
    auto pool = rec.run(dir.path().string());
    ASSERT_TRUE(pool) << pool.error().text();
    ASSERT_EQ(rec.reports.size(), 1u);
    EXPECT_THAT(rec.reports[0], StartsWith("Migration error: "));
    EXPECT_THAT(rec.events,
                ElementsAre(std::pair<std::string, std::string>("theme:init", "\"default\"")));
    EXPECT_EQ(rec.pools.size(), 1u);
    auto c = open_file(db_file(dir.path()));
    auto tables = c.query_one("SELECT count(*) AS n FROM sqlite_master WHERE name = 'settings'",
                              [](const db::Row& r) { return r.get_i64("n"); });
    ASSERT_TRUE(tables);
    // settings was never created, so nothing was written for the default theme.
    EXPECT_EQ(*tables, 0);
}

TEST(SetupDatabaseMigrationTest, MigrationErrorGoesToTheErrorOutput) {
    test::TempDir dir;
    {
        Recorder first;
        ASSERT_TRUE(first.run(dir.path().string()));
        auto c = open_file(db_file(dir.path()));
        // Changing the stored checksum of an applied migration makes the next start report a
        // migration error.
        ASSERT_TRUE(c.execute("UPDATE schema_migrations SET checksum = x'01' WHERE version = 2"));
    }
    Recorder rec;
    SetupOptions o = rec.options({{"LOCALAPPDATA", dir.path().string()}});
    // With no report callback, the line must go to stderr instead.
    o.report = nullptr;
    ::testing::internal::CaptureStderr();
    auto pool = setup_database(rec.host(), o);
    const std::string err = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(pool);
    EXPECT_THAT(err, StartsWith("Migration error: "));
    // Exactly one newline, at the end: the message is written once, as a single line.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);
    EXPECT_EQ(err.back(), '\n');
}

// Another program holds the write lock a little longer than one busy wait
// (until the start has given up on a statement once): the start waits for it
// and loses nothing of either side.
TEST(SetupDatabaseLockTest, DatabaseLockedByAnotherConnection) {
    test::TempDir dir;
    {
        Recorder first;
        ASSERT_TRUE(first.run(dir.path().string()));
        auto c = open_file(db_file(dir.path()));
        ASSERT_TRUE(c.execute("UPDATE settings SET value = 'blue'"));
    }
    Recorder rec;
    SetupOptions options = rec.options({{"LOCALAPPDATA", dir.path().string()}});
    // gave_up is set on the first report, and the holder waits for it before committing, so the
    // lock is held until the start has given up on a statement at least once.
    std::promise<void> gave_up;
    std::atomic<bool> reported{false};
    // Records first, then signals once only, because setting a promise's value twice throws.
    options.report = [&, record = options.report](std::string_view line) {
        record(line);
        if (!reported.exchange(true)) gave_up.set_value();
    };
    std::promise<void> locked;
    // A second connection on its own thread takes an exclusive lock, writes a row, and holds the
    // lock until the start reports.
    auto holder = std::async(std::launch::async, [&] {
        auto c = open_file(db_file(dir.path()));
        auto tx = c.execute("BEGIN EXCLUSIVE");
        EXPECT_TRUE(tx) << tx.error().message();
        EXPECT_TRUE(c.execute(
            "INSERT INTO concours (nom, date, nb_parties, min_points_equipe, donnes_par_partie,"
            " points_par_tour, total_points_table, mode_participation, mode_tirage)"
            " VALUES ('Autre', 'd', 1, 1, 1, 1, 1, 'equipes', 'aleatoire')"));
        locked.set_value();
        // The 60-second bound keeps the test from hanging if the start never reports.
        EXPECT_EQ(gave_up.get_future().wait_for(std::chrono::seconds(60)),
                  std::future_status::ready);
        EXPECT_TRUE(c.execute("COMMIT"));
    });
    // The start begins only once the lock is held.
    locked.get_future().wait();
    auto pool = setup_database(rec.host(), options);
    // Wait for the holder to commit before the file is read.
    holder.wait();
    ASSERT_TRUE(pool) << pool.error().text();
    EXPECT_THAT(rec.calls, ElementsAre("emit", "register"));
    // Whatever the lock cost, every outcome is reported and nothing is lost.
    for (const auto& line : rec.reports) EXPECT_THAT(line, StartsWith("Migration error: "));
    auto c = open_file(db_file(dir.path()));
    // The row from the other connection was committed and not lost to the start.
    EXPECT_EQ(value_of(c.query_one("SELECT nom FROM concours",
                                   [](const db::Row& r) { return r.get_text("nom"); })),
              "Autre");
    // The theme set before stays as it was, and the ledger still reads 1, 2, 4.
    EXPECT_THAT(settings_rows(c), ElementsAre("theme=blue/enum"));
    EXPECT_THAT(ledger_versions(c), ElementsAre(1, 2, 4));
}

// Another program in a long write (its write lock held, here until this start is
// over): with every migration applied, the start reads what it needs beside it,
// without waiting for the lock.
TEST(SetupDatabaseLockTest, NothingToMigrateNeedsNoWriteLock) {
    test::TempDir dir;
    {
        Recorder first;
        ASSERT_TRUE(first.run(dir.path().string()));
        auto c = open_file(db_file(dir.path()));
        ASSERT_TRUE(c.execute("UPDATE settings SET value = 'blue'"));
    }
    std::promise<void> locked;
    std::promise<void> started;
    auto holder = std::async(std::launch::async, [&] {
        auto c = open_file(db_file(dir.path()));
        // IMMEDIATE takes the write lock at once but, unlike the EXCLUSIVE lock above, leaves
        // readers free.
        EXPECT_TRUE(c.execute("BEGIN IMMEDIATE"));
        // The uncommitted red is not visible to the start, which must read blue.
        EXPECT_TRUE(c.execute("UPDATE settings SET value = 'red'"));
        locked.set_value();
        EXPECT_EQ(started.get_future().wait_for(std::chrono::seconds(60)),
                  std::future_status::ready);
        EXPECT_TRUE(c.execute("COMMIT"));
    });
    locked.get_future().wait();
    Recorder rec;
    auto pool = rec.run(dir.path().string());
    // Released only after the start has returned, so the lock was held for the whole start.
    started.set_value();
    holder.wait();
    ASSERT_TRUE(pool) << pool.error().text();
    // No report at all: the start never needed the write lock.
    EXPECT_THAT(rec.reports, ::testing::IsEmpty());
    EXPECT_THAT(rec.events,
                ElementsAre(std::pair<std::string, std::string>("theme:init", "\"blue\"")));
}

}  // namespace
}  // namespace dv
