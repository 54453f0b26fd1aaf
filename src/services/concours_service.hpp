#pragma once

// Tournaments: list, count, read, create, update, delete, lock.

#include "db/connection.hpp"
#include "db/pool.hpp"
#include "models/app_error.hpp"
#include "models/inputs.hpp"
#include "models/records.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace dv {

// Most recently updated first; at most `limit` when given (a negative limit
// means no limit, as the database reads it).
Result<std::vector<Concours>> list_concours(const db::DbPool& pool,
                                            std::optional<std::int64_t> limit);
// The SQL text of list_concours (the limit is written into it).
std::string list_concours_sql(std::optional<std::int64_t> limit);

Result<std::int64_t> count_concours(const db::DbPool& pool);

// One tournament; a missing id is the database's missing-row error.
Result<Concours> get_concours_by_id(const db::DbPool& pool, std::int64_t id);
Result<Concours> get_concours_by_id(db::Connection& conn, std::int64_t id);

Result<std::string> get_concours_name(const db::DbPool& pool, std::int64_t id);

// Stores a new tournament on the caller's connection (the archive import's
// transaction, or one borrowed by create_concours); gives the new id.
Result<std::int64_t> insert_concours(db::Connection& conn, const ConcoursInsert& data,
                                     std::int64_t inscriptions_bloquees);

// Registrations open.
Result<std::int64_t> create_concours(const db::DbPool& pool, const ConcoursInsert& data);

// Rewrites the eleven fields and updated_at; no row with that id is no failure.
Result<void> update_concours(const db::DbPool& pool, std::int64_t id, const ConcoursInsert& data);

// Deletes the tournament; its participants, rounds and tables go by cascade.
Result<void> delete_concours(const db::DbPool& pool, std::int64_t id);

// Locks the registrations; NotFound "Concours introuvable" when no row has that id.
Result<void> lock_concours(const db::DbPool& pool, std::int64_t id);

}  // namespace dv
