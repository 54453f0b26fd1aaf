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
    m.no_transaction = sql.starts_with(marker) &&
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
        std::sort(v.begin(), v.end(), [](const Migration& a, const Migration& b) { return a.version < b.version; });
        return v;
    }();
    return set;
}

// ---------------------------------------------------------------- MigrateError

MigrateError MigrateError::database(DbError cause) { return MigrateError(Kind::Database, 0, std::move(cause)); }
MigrateError MigrateError::dirty(std::int64_t v) { return MigrateError(Kind::Dirty, v, std::nullopt); }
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

std::string MigrateError::message() const {
    const std::string v = std::to_string(version_);
    switch (kind_) {
    case Kind::Database:
        return cause_->message();
    case Kind::Dirty:
        return "migration " + v + " is recorded as failed in the migration ledger; repair the database first";
    case Kind::VersionMissing:
        return "migration " + v + " was applied to this database but is unknown to this program";
    case Kind::VersionMismatch:
        return "migration " + v + " was applied to this database but has been modified since";
    case Kind::Execute:
        return "migration " + v + " failed: " + cause_->message();
    case Kind::ExecutionTime:
        return "migration " + v + " was applied but its duration could not be recorded: " + cause_->message();
    }
    return {};
}

std::string MigrateError::diagnostic() const {
    const std::string v = std::to_string(version_);
    switch (kind_) {
    case Kind::Database: return "Database(" + cause_->diagnostic() + ")";
    case Kind::Dirty: return "Dirty(" + v + ")";
    case Kind::VersionMissing: return "VersionMissing(" + v + ")";
    case Kind::VersionMismatch: return "VersionMismatch(" + v + ")";
    case Kind::Execute: return "Execute { version: " + v + ", cause: " + cause_->diagnostic() + " }";
    case Kind::ExecutionTime:
        return "ExecutionTime { version: " + v + ", cause: " + cause_->diagnostic() + " }";
    }
    return {};
}

// ---------------------------------------------------------------- the run

namespace {

using Clock = std::chrono::steady_clock;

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

std::expected<void, MigrateError> record_time(Connection& c, const Migration& m, Clock::time_point start) {
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count();
    auto r = c.execute("UPDATE schema_migrations SET execution_time = ? WHERE version = ?",
                       static_cast<std::int64_t>(ns), m.version);
    if (!r) return std::unexpected(MigrateError::execution_time(m.version, std::move(r.error())));
    return {};
}

std::expected<void, MigrateError> apply(Connection& c, const Migration& m) {
    const auto start = Clock::now();
    if (m.no_transaction) {
        // Each statement commits on its own, so that the foreign-key switches take effect.
        if (auto r = c.execute_script(m.sql); !r)
            return std::unexpected(MigrateError::execute(m.version, std::move(r.error())));
        if (auto r = record(c, m); !r)
            return std::unexpected(MigrateError::execute(m.version, std::move(r.error())));
        return record_time(c, m, start);
    }
    auto tx = c.begin();
    if (!tx) return std::unexpected(MigrateError::execute(m.version, std::move(tx.error())));
    if (auto r = c.execute_script(m.sql); !r)
        return std::unexpected(MigrateError::execute(m.version, std::move(r.error())));
    if (auto r = record(c, m); !r) return std::unexpected(MigrateError::execute(m.version, std::move(r.error())));
    if (auto r = tx->commit(); !r) return std::unexpected(MigrateError::execute(m.version, std::move(r.error())));
    return record_time(c, m, start);
}

struct Recorded {
    std::int64_t version;
    std::vector<unsigned char> checksum;
};

}  // namespace

std::expected<void, MigrateError> run_migrations(Connection& conn, std::span<const Migration> set) {
    if (auto r = conn.execute_script(create_ledger); !r)
        return std::unexpected(MigrateError::database(std::move(r.error())));

    auto dirty = conn.query_optional("SELECT version FROM schema_migrations WHERE success = false ORDER BY version LIMIT 1",
                                     [](const Row& row) { return row.get_i64("version"); });
    if (!dirty) return std::unexpected(MigrateError::database(std::move(dirty.error())));
    if (*dirty) return std::unexpected(MigrateError::dirty(**dirty));

    std::vector<Recorded> recorded;
    auto read = conn.query("SELECT version, checksum FROM schema_migrations ORDER BY version",
                           [&](const Row& row) -> DbResult<void> {
                               auto v = row.get_i64("version");
                               if (!v) return std::unexpected(std::move(v.error()));
                               auto sum = row.get_blob("checksum");
                               if (!sum) return std::unexpected(std::move(sum.error()));
                               recorded.push_back({*v, std::move(*sum)});
                               return {};
                           });
    if (!read) return std::unexpected(MigrateError::database(std::move(read.error())));

    for (const auto& r : recorded) {
        const bool known = std::any_of(set.begin(), set.end(), [&](const Migration& m) { return m.version == r.version; });
        if (!known) return std::unexpected(MigrateError::version_missing(r.version));
    }

    for (const auto& m : set) {
        auto it = std::find_if(recorded.begin(), recorded.end(), [&](const Recorded& r) { return r.version == m.version; });
        if (it != recorded.end()) {
            if (!std::equal(it->checksum.begin(), it->checksum.end(), m.checksum.begin(), m.checksum.end()))
                return std::unexpected(MigrateError::version_mismatch(m.version));
            continue;
        }
        if (auto r = apply(conn, m); !r) return r;
    }
    return {};
}

std::expected<void, MigrateError> run_migrations(const DbPool& pool) { return run_migrations(pool, builtin_migrations()); }

std::expected<void, MigrateError> run_migrations(const DbPool& pool, std::span<const Migration> set) {
    auto conn = pool.acquire();
    if (!conn) return std::unexpected(MigrateError::database(std::move(conn.error())));
    auto result = run_migrations(conn->connection(), set);
    // A migration that stopped between switching foreign keys off and on again would leave
    // this connection without them: every connection the pool hands out must enforce them.
    if (pool.options().connection.foreign_keys) {
        auto& c = conn->connection();
        bool on = !c.in_transaction() && c.execute_script("PRAGMA foreign_keys = ON").has_value();
        if (on) {
            auto check = c.query_one("PRAGMA foreign_keys", [](const Row& row) { return row.get_i64("foreign_keys"); });
            on = check && *check == 1;
        }
        if (!on) conn->discard();
    }
    return result;
}

}  // namespace dv::db
