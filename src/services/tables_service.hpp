#pragma once

// The card tables of a round, and score entry with the table-state rule.

#include "db/connection.hpp"
#include "db/pool.hpp"
#include "models/app_error.hpp"
#include "models/inputs.hpp"
#include "models/records.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace dv {

// A round's tables by numero ascending.
Result<std::vector<Table>> get_tables_by_partie(const db::DbPool& pool, std::int64_t partie_id);
Result<std::vector<Table>> get_tables_by_partie(db::Connection& conn, std::int64_t partie_id);

// One table; a missing id is the database's missing-row error.
Result<Table> get_table_by_id(const db::DbPool& pool, std::int64_t id);
Result<Table> get_table_by_id(db::Connection& conn, std::int64_t id);

// One row per element, in order, state "pending", no scores; stops at the
// first failing insert (the rows before it stay, unless the caller's
// transaction is rolled back).
Result<void> insert_tables(const db::DbPool& pool, std::int64_t concours_id, std::int64_t partie_id,
                           std::span<const TableInsert> tables);
Result<void> insert_tables(db::Connection& conn, std::int64_t concours_id, std::int64_t partie_id,
                           std::span<const TableInsert> tables);

// On the caller's transaction (the archive import): the sides are written as
// EquipeIds texts, scores and state stored as given.
Result<void> insert_table_with_scores(db::Connection& conn, std::int64_t concours_id,
                                      std::int64_t partie_id, std::int64_t numero,
                                      std::span<const std::int64_t> equipe_a,
                                      std::span<const std::int64_t> equipe_b,
                                      std::optional<std::int64_t> score_a,
                                      std::optional<std::int64_t> score_b, std::string_view etat);

// The TableEtat of a pair of scores under the tournament's rules. The sum
// wraps around on overflow.
std::string_view table_state_for_scores(std::optional<std::int64_t> score_a,
                                        std::optional<std::int64_t> score_b,
                                        std::int64_t min_points_equipe,
                                        std::int64_t total_points_table);

// Stores both scores (absent as NULL) and the state they give.
Result<void> update_table_score(const db::DbPool& pool, std::int64_t id,
                                std::optional<std::int64_t> score_a,
                                std::optional<std::int64_t> score_b);

}  // namespace dv
