#pragma once

// The schema migrations carried by the program, and the run that applies the missing ones
// and records them in the ledger table schema_migrations.

#include "db/connection.hpp"
#include "db/error.hpp"
#include "db/pool.hpp"

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace dv::db {

struct Migration {
    std::int64_t version = 0;
    std::string description;
    std::string_view sql;                      // bytes exactly as stored (CR LF line ends)
    std::array<unsigned char, 48> checksum{};  // SHA-384 of those bytes
    bool no_transaction = false;               // the text begins with the line "-- no-transaction"
};

// A migration from its text: computes the checksum and the no-transaction flag.
Migration make_migration(std::int64_t version, std::string description, std::string_view sql);

// The program's own migrations (1 "schema", 2 "suppression limite tables",
// 4 "participants foreign key"), in ascending order of version.
std::span<const Migration> builtin_migrations();

class MigrateError {
  public:
    enum class Kind {
        Database,         // the ledger could not be created or read, a time-out, ...
        Dirty,            // the ledger records a failed migration (version)
        VersionMissing,   // the ledger records a version this program does not have
        VersionMismatch,  // a recorded checksum differs from the migration's (version)
        Execute,          // a migration's statement, ledger row or commit failed (version, cause)
        ExecutionTime,    // the duration could not be recorded (version, cause)
        Check,            // a table rebuild was rolled back by its own checks (version, detail)
    };

    static MigrateError database(DbError cause);
    static MigrateError dirty(std::int64_t version);
    static MigrateError version_missing(std::int64_t version);
    static MigrateError version_mismatch(std::int64_t version);
    static MigrateError execute(std::int64_t version, DbError cause);
    static MigrateError execution_time(std::int64_t version, DbError cause);
    static MigrateError check(std::int64_t version, std::string detail);

    Kind kind() const noexcept { return kind_; }
    std::int64_t version() const noexcept { return version_; }  // 0 for Database
    const std::optional<DbError>& cause() const noexcept { return cause_; }

    // Display text, written after "Migration error: " at start-up.
    std::string message() const;
    std::string to_string() const { return message(); }

  private:
    MigrateError(Kind k, std::int64_t v, std::optional<DbError> c)
        : kind_(k), version_(v), cause_(std::move(c)) {}
    Kind kind_;
    std::int64_t version_ = 0;
    std::optional<DbError> cause_;
    std::string detail_;  // Check
};

// Applies the builtin migrations on one connection borrowed from the pool for the whole
// run. Each migration, its checks and its ledger row are one immediate transaction (so
// two programs starting at once apply each migration once), and a table rebuild left
// half done by an earlier build is repaired first. Blocking: call it from a thread that
// may wait on the database.
std::expected<void, MigrateError> run_migrations(const DbPool& pool);
// Same with another set (ascending versions); used by tests.
std::expected<void, MigrateError> run_migrations(const DbPool& pool,
                                                 std::span<const Migration> set);
// On a connection the caller holds.
std::expected<void, MigrateError> run_migrations(Connection& conn, std::span<const Migration> set);

}  // namespace dv::db
