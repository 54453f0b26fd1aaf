#include "db/migrate.hpp"

#include "db/embedded_migrations.hpp"

#include <openssl/evp.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <vector>

namespace dv::db {

// ---------------------------------------------------------------- the migration set

Migration make_migration(std::int64_t version, std::string description, std::string_view sql) {
    Migration m;
    m.version = version;
    m.description = std::move(description);
    m.sql = sql;
    unsigned int len = 0;
    EVP_Digest(sql.data(), sql.size(), m.checksum.data(), &len, EVP_sha384(), nullptr);
    constexpr std::string_view marker = "-- no-transaction";
    m.no_transaction =
        sql.starts_with(marker) &&
        (sql.size() == marker.size() || sql[marker.size()] == '\r' || sql[marker.size()] == '\n');
    return m;
}

namespace {

// "0002_suppression_limite_tables.sql" -> version 2, "suppression limite tables".
Migration from_file(const detail::EmbeddedFile& f) {
    std::string_view name(f.name);
    const auto sep = name.find('_');
    std::int64_t version = std::strtoll(std::string(name.substr(0, sep)).c_str(), nullptr, 10);
    std::string description(name.substr(sep + 1));
    if (description.ends_with(".sql")) description.resize(description.size() - 4);
    std::replace(description.begin(), description.end(), '_', ' ');
    return make_migration(version, std::move(description),
                          std::string_view(reinterpret_cast<const char*>(f.data), f.size));
}

}  // namespace

std::span<const Migration> builtin_migrations() {
    static const std::vector<Migration> set = [] {
        std::vector<Migration> v;
        for (std::size_t i = 0; i < detail::embedded_migration_count; ++i)
            v.push_back(from_file(detail::embedded_migrations[i]));
        std::sort(v.begin(), v.end(),
                  [](const Migration& a, const Migration& b) { return a.version < b.version; });
        return v;
    }();
    return set;
}

// ---------------------------------------------------------------- MigrateError

MigrateError MigrateError::database(DbError cause) {
    return MigrateError(Kind::Database, 0, std::move(cause));
}
MigrateError MigrateError::dirty(std::int64_t v) {
    return MigrateError(Kind::Dirty, v, std::nullopt);
}
MigrateError MigrateError::version_missing(std::int64_t v) {
    return MigrateError(Kind::VersionMissing, v, std::nullopt);
}
MigrateError MigrateError::version_mismatch(std::int64_t v) {
    return MigrateError(Kind::VersionMismatch, v, std::nullopt);
}
MigrateError MigrateError::execute(std::int64_t v, DbError cause) {
    return MigrateError(Kind::Execute, v, std::move(cause));
}
MigrateError MigrateError::execution_time(std::int64_t v, DbError cause) {
    return MigrateError(Kind::ExecutionTime, v, std::move(cause));
}
MigrateError MigrateError::check(std::int64_t v, std::string detail) {
    MigrateError e(Kind::Check, v, std::nullopt);
    e.detail_ = std::move(detail);
    return e;
}

std::string MigrateError::message() const {
    const std::string v = std::to_string(version_);
    switch (kind_) {
        case Kind::Database:
            return cause_->message();
        case Kind::Dirty:
            return "migration " + v +
                   " is recorded as failed in the migration ledger; repair the database first";
        case Kind::VersionMissing:
            return "migration " + v +
                   " was applied to this database but is unknown to this program";
        case Kind::VersionMismatch:
            return "migration " + v + " was applied to this database but has been modified since";
        case Kind::Execute:
            return "migration " + v + " failed: " + cause_->message();
        case Kind::ExecutionTime:
            return "migration " + v +
                   " was applied but its duration could not be recorded: " + cause_->message();
        case Kind::Check:
            return "migration " + v + " was not applied: " + detail_;
    }
    return {};
}

// ---------------------------------------------------------------- the run

namespace {

using Clock = std::chrono::steady_clock;
using Outcome = std::expected<void, MigrateError>;

constexpr std::string_view create_ledger =
    "CREATE TABLE IF NOT EXISTS schema_migrations (\n"
    "    version BIGINT PRIMARY KEY,\n"
    "    description TEXT NOT NULL,\n"
    "    installed_on TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP,\n"
    "    success BOOLEAN NOT NULL,\n"
    "    checksum BLOB NOT NULL,\n"
    "    execution_time BIGINT NOT NULL\n"
    ")";

DbResult<void> record(Connection& c, const Migration& m) {
    auto r = c.execute(
        "INSERT INTO schema_migrations (version, description, success, checksum, execution_time) "
        "VALUES (?, ?, TRUE, ?, -1)",
        m.version, m.description, Blob{m.checksum});
    if (!r) return std::unexpected(std::move(r.error()));
    return {};
}

Outcome record_time(Connection& c, const Migration& m, Clock::time_point start) {
    const auto ns =
        std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count();
    auto r = c.execute("UPDATE schema_migrations SET execution_time = ? WHERE version = ?",
                       static_cast<std::int64_t>(ns), m.version);
    if (!r) return std::unexpected(MigrateError::execution_time(m.version, std::move(r.error())));
    return {};
}

DbResult<std::vector<std::string>> texts(Connection& c, std::string_view sql) {
    std::vector<std::string> out;
    auto r = c.query(sql, [&](const Row& row) -> DbResult<void> {
        auto v = row.get_text("v");
        if (!v) return std::unexpected(std::move(v.error()));
        out.push_back(std::move(*v));
        return {};
    });
    if (!r) return std::unexpected(std::move(r.error()));
    return out;
}

std::string quoted(std::string_view name) {
    std::string q = "\"";
    for (char ch : name) q += ch == '"' ? std::string("\"\"") : std::string(1, ch);
    return q + "\"";
}

DbResult<bool> table_exists(Connection& c, const std::string& name) {
    auto n = c.query_one(
        "SELECT count(*) AS n FROM sqlite_master WHERE type = 'table' AND name = ? COLLATE NOCASE",
        name, [](const Row& row) { return row.get_i64("n"); });
    if (!n) return std::unexpected(std::move(n.error()));
    return *n > 0;
}

// An earlier build ran the table rebuilds statement by statement, each committed on
// its own; stopped midway, it left a table renamed to <name>_old, alone (stopped right
// after the rename) or beside the new <name> (empty, or with its copy). Every row goes
// back under <name>, so that the migration can run again from its first statement.
// Rows of one id that differ between the two copies (the program was used in between)
// are not guessed at: the migration stops and both copies stay as they are.
std::expected<void, std::string> repair_leftover_tables(Connection& c) {
    auto db_text = [](const DbError& e) { return e.message(); };
    auto leftovers = texts(c,
                           "SELECT name AS v FROM sqlite_master WHERE type = 'table' "
                           "AND name LIKE '%\\_old' ESCAPE '\\' ORDER BY name");
    if (!leftovers) return std::unexpected(db_text(leftovers.error()));
    for (const std::string& old : *leftovers) {
        const std::string base = old.substr(0, old.size() - 4);
        auto exists = table_exists(c, base);
        if (!exists) return std::unexpected(db_text(exists.error()));
        if (!*exists) {
            if (auto r =
                    c.execute_script("ALTER TABLE " + quoted(old) + " RENAME TO " + quoted(base));
                !r)
                return std::unexpected(db_text(r.error()));
            continue;
        }
        auto common =
            texts(c,
                  "SELECT group_concat('\"' || replace(b.name, '\"', '\"\"') || '\"', ', ') AS v "
                  "FROM pragma_table_info(" +
                      quoted(base) +
                      ") b "
                      "WHERE b.name IN (SELECT name FROM pragma_table_info(" +
                      quoted(old) + "))");
        if (!common) return std::unexpected(db_text(common.error()));
        const std::string cols = common->empty() ? std::string() : common->front();
        const std::string in_both = "SELECT " + cols + " FROM " + quoted(old) +
                                    " WHERE rowid IN (SELECT rowid FROM " + quoted(base) +
                                    ") EXCEPT SELECT " + cols + " FROM " + quoted(base);
        auto differ = c.query_optional(in_both, [](const Row&) { return true; });
        if (!differ) return std::unexpected(db_text(differ.error()));
        if (*differ)
            return std::unexpected(
                "tables " + old + " and " + base +
                " hold different rows under the same id; both are kept as they are");
        const std::string copy = "INSERT INTO " + quoted(base) + " (" + cols + ") SELECT " + cols +
                                 " FROM " + quoted(old) +
                                 " WHERE rowid NOT IN (SELECT rowid FROM " + quoted(base) + ")";
        if (auto r = c.execute_script(copy + "; DROP TABLE " + quoted(old)); !r)
            return std::unexpected(db_text(r.error()));
    }
    return {};
}

// Rows that break a foreign key, as "table row N (key K)". With `missing_parents`, a
// reference into a table that does not exist counts too.
DbResult<std::vector<std::string>> foreign_key_faults(Connection& c, bool missing_parents) {
    std::string sql =
        "SELECT v.\"table\" || ' row ' || v.rowid || ' (key ' || v.fkid || ')' AS v FROM "
        "pragma_foreign_key_check AS v";
    if (!missing_parents)
        sql +=
            " WHERE EXISTS (SELECT 1 FROM sqlite_master m WHERE m.type = 'table' AND m.name = "
            "v.parent COLLATE NOCASE)";
    return texts(c, sql);
}

// A rebuild must not make a row break a foreign key that the row kept before. A
// reference into a missing table counts as broken before the script and is not
// counted after it: migration 2 leaves the tables that referred to concours referring
// to the dropped concours_old, which migration 4 mends.
std::expected<void, std::string> check_foreign_keys(Connection& c,
                                                    const std::vector<std::string>& before) {
    auto after = foreign_key_faults(c, false);
    if (!after) return std::unexpected(after.error().message());
    for (const std::string& fault : *after)
        if (!std::binary_search(before.begin(), before.end(), fault))
            return std::unexpected("foreign key check failed: " + fault);
    return {};
}

// Applies `m` unless the ledger records it, read under the write lock: another
// program starting on the same file may have applied it while this one waited.
// The script, its checks and its ledger row are one transaction, so a kill or a full
// disk leaves either all of the migration or none of it. A table rebuild runs with
// foreign keys off, switched outside the transaction (the pragma is a no-op inside
// one), or dropping a referenced table would empty the tables that reference it.
Outcome apply(Connection& c, const Migration& m) {
    auto fail = [&](std::string detail) {
        return std::unexpected(MigrateError::check(m.version, std::move(detail)));
    };
    auto fail_db = [&](DbError e) {
        return std::unexpected(MigrateError::execute(m.version, std::move(e)));
    };

    std::int64_t foreign_keys = 0;
    if (m.no_transaction) {
        auto on = c.query_one("PRAGMA foreign_keys",
                              [](const Row& row) { return row.get_i64("foreign_keys"); });
        if (!on) return fail_db(std::move(on.error()));
        foreign_keys = *on;
        if (auto r = c.execute_script("PRAGMA foreign_keys = OFF"); !r)
            return fail_db(std::move(r.error()));
    }
    auto restore = [&]() -> DbResult<void> {
        if (!m.no_transaction || foreign_keys == 0) return {};
        return c.execute_script("PRAGMA foreign_keys = ON");
    };
    auto outcome = [&]() -> std::expected<bool, MigrateError> {
        auto tx = c.begin(TxMode::Immediate);
        if (!tx) return fail_db(std::move(tx.error()));
        auto sum =
            c.query_optional("SELECT checksum FROM schema_migrations WHERE version = ?", m.version,
                             [](const Row& row) { return row.get_blob("checksum"); });
        if (!sum) return fail_db(std::move(sum.error()));
        if (*sum) {
            if (!std::ranges::equal(**sum, m.checksum))
                return std::unexpected(MigrateError::version_mismatch(m.version));
            return false;
        }
        std::vector<std::string> before;
        if (m.no_transaction) {
            if (auto r = repair_leftover_tables(c); !r) return fail(std::move(r.error()));
            auto faults = foreign_key_faults(c, true);
            if (!faults) return fail_db(std::move(faults.error()));
            before = std::move(*faults);
            std::sort(before.begin(), before.end());
        }
        if (auto r = c.execute_script(m.sql); !r) return fail_db(std::move(r.error()));
        if (m.no_transaction)
            if (auto r = check_foreign_keys(c, before); !r) return fail(std::move(r.error()));
        if (auto r = record(c, m); !r) return fail_db(std::move(r.error()));
        if (auto r = tx->commit(); !r) return fail_db(std::move(r.error()));
        return true;
    };
    const auto start = Clock::now();
    auto applied = outcome();
    if (auto r = restore(); !r && applied) applied = fail_db(std::move(r.error()));
    if (!applied) return std::unexpected(std::move(applied.error()));
    if (!*applied) return {};
    return record_time(c, m, start);
}

struct Recorded {
    std::int64_t version;
    std::vector<unsigned char> checksum;
    bool success;  // false: recorded as failed
};

DbResult<std::vector<Recorded>> ledger_rows(Connection& conn) {
    std::vector<Recorded> recorded;
    auto read = conn.query(
        "SELECT version, checksum, coalesce(success = false, 0) AS failed FROM schema_migrations "
        "ORDER BY version",
        [&](const Row& row) -> DbResult<void> {
            auto v = row.get_i64("version");
            if (!v) return std::unexpected(std::move(v.error()));
            auto sum = row.get_blob("checksum");
            if (!sum) return std::unexpected(std::move(sum.error()));
            auto failed = row.get_i64("failed");
            if (!failed) return std::unexpected(std::move(failed.error()));
            recorded.push_back({*v, std::move(*sum), *failed == 0});
            return {};
        });
    if (!read) return std::unexpected(std::move(read.error()));
    return recorded;
}

// Whether the ledger records every migration of the set, as it is, and nothing else.
bool nothing_left(const std::vector<Recorded>& recorded, std::span<const Migration> set) {
    if (recorded.size() != set.size()) return false;
    return std::ranges::all_of(set, [&](const Migration& m) {
        return std::ranges::any_of(recorded, [&](const Recorded& r) {
            return r.success && r.version == m.version &&
                   std::ranges::equal(r.checksum, m.checksum);
        });
    });
}

// The ledger as it stands, read without the write lock: another program's long
// write does not hold a start that has nothing to apply. None when it does not exist.
std::expected<std::optional<std::vector<Recorded>>, MigrateError> peek_ledger(Connection& conn) {
    auto fail_db = [](DbError e) { return std::unexpected(MigrateError::database(std::move(e))); };
    auto exists = conn.query_one(
        "SELECT count(*) AS n FROM sqlite_master WHERE type = 'table' AND name = "
        "'schema_migrations'",
        [](const Row& row) { return row.get_i64("n"); });
    if (!exists) return fail_db(std::move(exists.error()));
    if (*exists == 0) return std::optional<std::vector<Recorded>>{};
    auto rows = ledger_rows(conn);
    if (!rows) return fail_db(std::move(rows.error()));
    return std::optional<std::vector<Recorded>>{std::move(*rows)};
}

// The ledger, read under the write lock (created first when missing).
std::expected<std::vector<Recorded>, MigrateError> read_ledger(Connection& conn) {
    auto fail_db = [](DbError e) { return std::unexpected(MigrateError::database(std::move(e))); };
    auto tx = conn.begin(TxMode::Immediate);
    if (!tx) return fail_db(std::move(tx.error()));
    if (auto r = conn.execute_script(create_ledger); !r) return fail_db(std::move(r.error()));
    auto recorded = ledger_rows(conn);
    if (!recorded) return fail_db(std::move(recorded.error()));
    if (auto r = tx->commit(); !r) return fail_db(std::move(r.error()));
    return std::move(*recorded);
}

}  // namespace

std::expected<void, MigrateError> run_migrations(Connection& conn, std::span<const Migration> set) {
    auto seen = peek_ledger(conn);
    if (!seen) return std::unexpected(std::move(seen.error()));
    if (*seen && nothing_left(**seen, set)) return {};

    // Something to do, or to report: the write lock before the ledger is read again,
    // so that a second program starting on the same new file waits for the first
    // here, then finds the migrations applied.
    auto recorded = read_ledger(conn);
    if (!recorded) return std::unexpected(std::move(recorded.error()));

    for (const auto& r : *recorded)
        if (!r.success) return std::unexpected(MigrateError::dirty(r.version));
    for (const auto& r : *recorded) {
        const bool known = std::any_of(set.begin(), set.end(),
                                       [&](const Migration& m) { return m.version == r.version; });
        if (!known) return std::unexpected(MigrateError::version_missing(r.version));
    }

    for (const auto& m : set) {
        auto it = std::find_if(recorded->begin(), recorded->end(),
                               [&](const Recorded& r) { return r.version == m.version; });
        if (it != recorded->end()) {
            if (!std::equal(it->checksum.begin(), it->checksum.end(), m.checksum.begin(),
                            m.checksum.end()))
                return std::unexpected(MigrateError::version_mismatch(m.version));
            continue;
        }
        if (auto r = apply(conn, m); !r) return r;
    }
    return {};
}

std::expected<void, MigrateError> run_migrations(const DbPool& pool) {
    return run_migrations(pool, builtin_migrations());
}

std::expected<void, MigrateError> run_migrations(const DbPool& pool,
                                                 std::span<const Migration> set) {
    auto conn = pool.acquire();
    if (!conn) return std::unexpected(MigrateError::database(std::move(conn.error())));
    auto result = run_migrations(conn->connection(), set);
    // A migration that stopped between switching foreign keys off and on again would leave
    // this connection without them: every connection the pool hands out must enforce them.
    if (pool.options().connection.foreign_keys) {
        auto& c = conn->connection();
        bool on = !c.in_transaction() && c.execute_script("PRAGMA foreign_keys = ON").has_value();
        if (on) {
            auto check = c.query_one("PRAGMA foreign_keys",
                                     [](const Row& row) { return row.get_i64("foreign_keys"); });
            on = check && *check == 1;
        }
        if (!on) conn->discard();
    }
    return result;
}

}  // namespace dv::db
