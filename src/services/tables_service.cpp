/*
 * Reads and writes the card tables of a round, and decides each table's state from its scores.
 * Each operation has a connection form and most also have a pool form. The connection form runs on
 * the caller's connection, inside any transaction it holds. The pool form borrows one connection
 * through with_connection for the call and opens no transaction itself. update_table_score reads
 * the table, then its tournament for the minimum and total points, and writes the scores with the
 * state that table_state_for_scores derives from them.
 */
#include "services/tables_service.hpp"

#include "services/concours_service.hpp"
#include "services/with_connection.hpp"

#include <utility>

namespace dv {

Result<std::vector<Table>> get_tables_by_partie(db::Connection& conn, std::int64_t partie_id) {
    return as_result(read_records<Table>(
        conn, "SELECT * FROM tables WHERE partie_id = ? ORDER BY numero ASC", partie_id));
}

Result<std::vector<Table>> get_tables_by_partie(const db::DbPool& pool, std::int64_t partie_id) {
    return with_connection(
        pool, [&](db::Connection& conn) { return get_tables_by_partie(conn, partie_id); });
}

Result<Table> get_table_by_id(db::Connection& conn, std::int64_t id) {
    return as_result(conn.query_one("SELECT * FROM tables WHERE id = ?", id,
                                    [](const db::Row& row) { return table_from_row(row); }));
}

Result<Table> get_table_by_id(const db::DbPool& pool, std::int64_t id) {
    return with_connection(pool, [&](db::Connection& conn) { return get_table_by_id(conn, id); });
}

Result<void> insert_tables(db::Connection& conn, std::int64_t concours_id, std::int64_t partie_id,
                           std::span<const TableInsert> tables) {
    // Each table is a separate statement; the pool form runs them all on one borrowed connection
    // without a transaction of its own.
    for (const TableInsert& t : tables) {
        auto done = conn.execute(
            "INSERT INTO tables (concours_id, partie_id, numero, equipe_a, equipe_b, etat) "
            "VALUES (?, ?, ?, ?, ?, 'pending')",
            concours_id, partie_id, t.numero, t.equipe_a, t.equipe_b);
        if (!done) return db_failure(std::move(done.error()));
    }
    return {};
}

Result<void> insert_tables(const db::DbPool& pool, std::int64_t concours_id, std::int64_t partie_id,
                           std::span<const TableInsert> tables) {
    return with_connection(pool, [&](db::Connection& conn) {
        return insert_tables(conn, concours_id, partie_id, tables);
    });
}

Result<void> insert_table_with_scores(db::Connection& conn, std::int64_t concours_id,
                                      std::int64_t partie_id, std::int64_t numero,
                                      std::span<const std::int64_t> equipe_a,
                                      std::span<const std::int64_t> equipe_b,
                                      std::optional<std::int64_t> score_a,
                                      std::optional<std::int64_t> score_b, std::string_view etat) {
    const std::string side_a = equipe_ids_to_text(equipe_a);
    const std::string side_b = equipe_ids_to_text(equipe_b);
    // Unlike update_table_score, nothing derives the state from the scores here, so a row keeps
    // the given state even when its scores would give another.
    return as_result(without_count(
        conn.execute("INSERT INTO tables (concours_id, partie_id, numero, equipe_a, equipe_b, "
                     "score_a, score_b, etat) "
                     "VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                     concours_id, partie_id, numero, side_a, side_b, score_a, score_b, etat)));
}

std::string_view table_state_for_scores(std::optional<std::int64_t> score_a,
                                        std::optional<std::int64_t> score_b,
                                        std::int64_t min_points_equipe,
                                        std::int64_t total_points_table) {
    // The checks run in order and the first that applies wins. With a minimum of 10 and a total of
    // 162, (5, 157) is error_minimum although it sums to 162, (80, 82) is finished and (80, 80) is
    // error_sum.
    if (!score_a && !score_b) return TableEtat::pending;
    if (!score_a || !score_b) return TableEtat::waiting;
    const std::int64_t a = *score_a;
    const std::int64_t b = *score_b;
    if (a < min_points_equipe || b < min_points_equipe) return TableEtat::error_minimum;
    // Two's-complement wrap-around, without the undefined behaviour of signed overflow.
    const auto sum =
        static_cast<std::int64_t>(static_cast<std::uint64_t>(a) + static_cast<std::uint64_t>(b));
    return sum == total_points_table ? TableEtat::finished : TableEtat::error_sum;
}

Result<void> update_table_score(const db::DbPool& pool, std::int64_t id,
                                std::optional<std::int64_t> score_a,
                                std::optional<std::int64_t> score_b) {
    return with_connection(pool, [&](db::Connection& conn) -> Result<void> {
        // A missing table or tournament ends the call with that read's error before anything is
        // written; both reads and the update share the one borrowed connection.
        auto table = get_table_by_id(conn, id);
        if (!table) return std::unexpected(std::move(table.error()));
        auto concours = get_concours_by_id(conn, table->concours_id);
        if (!concours) return std::unexpected(std::move(concours.error()));
        const std::string_view etat = table_state_for_scores(
            score_a, score_b, concours->min_points_equipe, concours->total_points_table);
        return as_result(without_count(
            conn.execute("UPDATE tables SET score_a = ?, score_b = ?, etat = ? WHERE id = ?",
                         score_a, score_b, etat, id)));
    });
}

}  // namespace dv
