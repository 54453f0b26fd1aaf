/*
 * Reads and writes the concours table, one statement per call. Each pool function borrows a
 * connection through with_connection and hands the statement's outcome back as a Result.
 * get_concours_by_id and insert_concours also take a connection directly, so a caller that already
 * holds one runs them on it without borrowing another from the pool.
 */
#include "services/concours_service.hpp"

#include "services/with_connection.hpp"

#include <utility>

namespace dv {

namespace {

constexpr std::string_view kListSql = "SELECT * FROM concours ORDER BY updated_at DESC";

}  // namespace

// With no limit every row is listed. A limit of 5 gives "SELECT * FROM concours ORDER BY
// updated_at DESC LIMIT 5", the number written as text.
std::string list_concours_sql(std::optional<std::int64_t> limit) {
    std::string sql(kListSql);
    if (limit) {
        sql += " LIMIT ";
        sql += std::to_string(*limit);
    }
    return sql;
}

Result<std::vector<Concours>> list_concours(const db::DbPool& pool,
                                            std::optional<std::int64_t> limit) {
    return with_connection(pool, [&](db::Connection& conn) {
        // The lambda runs within this call, so capturing limit by reference is enough.
        return read_records<Concours>(conn, list_concours_sql(limit));
    });
}

Result<std::int64_t> count_concours(const db::DbPool& pool) {
    return with_connection(pool, [](db::Connection& conn) {
        // The alias n is the name get_i64 looks up; without it the column has no such name.
        return conn.query_one("SELECT COUNT(*) AS n FROM concours",
                              [](const db::Row& row) { return row.get_i64("n"); });
    });
}

Result<Concours> get_concours_by_id(db::Connection& conn, std::int64_t id) {
    return as_result(conn.query_one("SELECT * FROM concours WHERE id = ?", id,
                                    [](const db::Row& row) { return concours_from_row(row); }));
}

Result<Concours> get_concours_by_id(const db::DbPool& pool, std::int64_t id) {
    // Borrows a connection and delegates to the overload above, so both overloads read rows the
    // same way through concours_from_row.
    return with_connection(pool,
                           [&](db::Connection& conn) { return get_concours_by_id(conn, id); });
}

Result<std::string> get_concours_name(const db::DbPool& pool, std::int64_t id) {
    return with_connection(pool, [&](db::Connection& conn) {
        return conn.query_one("SELECT nom FROM concours WHERE id = ?", id,
                              [](const db::Row& row) { return row.get_text("nom"); });
    });
}

Result<std::int64_t> insert_concours(db::Connection& conn, const ConcoursInsert& data,
                                     std::int64_t inscriptions_bloquees) {
    auto done = conn.execute(
        "INSERT INTO concours (nom, lieu, date, nb_parties, min_points_equipe, donnes_par_partie, "
        "points_par_tour, total_points_table, mode_participation, mode_tirage, reglement, "
        "inscriptions_bloquees) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        data.nom, data.lieu, data.date, data.nb_parties, data.min_points_equipe,
        data.donnes_par_partie, data.points_par_tour, data.total_points_table,
        data.mode_participation, data.mode_tirage, data.reglement, inscriptions_bloquees);
    // On failure no row id is read; the error goes out through db_failure.
    if (!done) return db_failure(std::move(done.error()));
    // The insertion's own row id, on this connection: no later query.
    return conn.last_insert_rowid();
}

Result<std::int64_t> create_concours(const db::DbPool& pool, const ConcoursInsert& data) {
    // A new concours always starts with inscriptions open (0).
    return with_connection(pool,
                           [&](db::Connection& conn) { return insert_concours(conn, data, 0); });
}

Result<void> update_concours(const db::DbPool& pool, std::int64_t id, const ConcoursInsert& data) {
    return with_connection(pool, [&](db::Connection& conn) {
        // Sets updated_at to now, so an edited concours moves to the top of list_concours.
        // inscriptions_bloquees is not in the SET list, so an update never reopens inscriptions.
        return without_count(conn.execute(
            "UPDATE concours SET nom = ?, lieu = ?, date = ?, nb_parties = ?, min_points_equipe = "
            "?, "
            "donnes_par_partie = ?, points_par_tour = ?, total_points_table = ?, "
            "mode_participation = ?, "
            "mode_tirage = ?, reglement = ?, updated_at = CURRENT_TIMESTAMP WHERE id = ?",
            data.nom, data.lieu, data.date, data.nb_parties, data.min_points_equipe,
            data.donnes_par_partie, data.points_par_tour, data.total_points_table,
            data.mode_participation, data.mode_tirage, data.reglement, id));
    });
}

Result<void> delete_concours(const db::DbPool& pool, std::int64_t id) {
    return with_connection(pool, [&](db::Connection& conn) {
        return without_count(conn.execute("DELETE FROM concours WHERE id = ?", id));
    });
}

Result<void> lock_concours(const db::DbPool& pool, std::int64_t id) {
    auto changed = with_connection(pool, [&](db::Connection& conn) {
        // updated_at is left as it is, so locking does not change the list order.
        return conn.execute("UPDATE concours SET inscriptions_bloquees = 1 WHERE id = ?", id);
    });
    // Unlike update and delete, the changed-row count is kept here.
    if (!changed) return std::unexpected(std::move(changed.error()));
    // A count of 0 means no row has this id, for example a concours already deleted, and that is
    // reported as not found.
    if (*changed == 0) return std::unexpected(AppError::not_found("Concours introuvable"));
    return {};
}

}  // namespace dv
