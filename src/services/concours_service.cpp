#include "services/concours_service.hpp"

#include <utility>

namespace dv {

namespace {

constexpr std::string_view kListSql = "SELECT * FROM concours ORDER BY updated_at DESC";

template <class T>
Result<T> db_fail(db::DbError e) {
    return std::unexpected(AppError(std::move(e)));
}

}  // namespace

std::string list_concours_sql(std::optional<std::int64_t> limit) {
    std::string sql(kListSql);
    if (limit) {
        sql += " LIMIT ";
        sql += std::to_string(*limit);
    }
    return sql;
}

Result<std::vector<Concours>> list_concours(const db::DbPool& pool, std::optional<std::int64_t> limit) {
    auto conn = pool.acquire();
    if (!conn) return db_fail<std::vector<Concours>>(std::move(conn.error()));
    std::vector<Concours> list;
    auto done = (*conn)->query(list_concours_sql(limit), [&](const db::Row& row) -> db::DbResult<void> {
        auto c = concours_from_row(row);
        if (!c) return std::unexpected(std::move(c.error()));
        list.push_back(std::move(*c));
        return {};
    });
    if (!done) return db_fail<std::vector<Concours>>(std::move(done.error()));
    return list;
}

Result<std::int64_t> count_concours(const db::DbPool& pool) {
    auto conn = pool.acquire();
    if (!conn) return db_fail<std::int64_t>(std::move(conn.error()));
    auto n = (*conn)->query_one("SELECT COUNT(*) AS n FROM concours",
                                [](const db::Row& row) { return row.get_i64("n"); });
    if (!n) return db_fail<std::int64_t>(std::move(n.error()));
    return *n;
}

Result<Concours> get_concours_by_id(db::Connection& conn, std::int64_t id) {
    auto c = conn.query_one("SELECT * FROM concours WHERE id = ?", id,
                            [](const db::Row& row) { return concours_from_row(row); });
    if (!c) return db_fail<Concours>(std::move(c.error()));
    return std::move(*c);
}

Result<Concours> get_concours_by_id(const db::DbPool& pool, std::int64_t id) {
    auto conn = pool.acquire();
    if (!conn) return db_fail<Concours>(std::move(conn.error()));
    return get_concours_by_id(**conn, id);
}

Result<std::string> get_concours_name(const db::DbPool& pool, std::int64_t id) {
    auto conn = pool.acquire();
    if (!conn) return db_fail<std::string>(std::move(conn.error()));
    auto nom = (*conn)->query_one("SELECT nom FROM concours WHERE id = ?", id,
                                  [](const db::Row& row) { return row.get_text("nom"); });
    if (!nom) return db_fail<std::string>(std::move(nom.error()));
    return std::move(*nom);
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
    if (!done) return db_fail<std::int64_t>(std::move(done.error()));
    // The insertion's own row id, on this connection: no later query.
    return conn.last_insert_rowid();
}

Result<std::int64_t> create_concours(const db::DbPool& pool, const ConcoursInsert& data) {
    auto conn = pool.acquire();
    if (!conn) return db_fail<std::int64_t>(std::move(conn.error()));
    return insert_concours(**conn, data, 0);
}

Result<void> update_concours(const db::DbPool& pool, std::int64_t id, const ConcoursInsert& data) {
    auto conn = pool.acquire();
    if (!conn) return db_fail<void>(std::move(conn.error()));
    auto done = (*conn)->execute(
        "UPDATE concours SET nom = ?, lieu = ?, date = ?, nb_parties = ?, min_points_equipe = ?, "
        "donnes_par_partie = ?, points_par_tour = ?, total_points_table = ?, mode_participation = ?, "
        "mode_tirage = ?, reglement = ?, updated_at = CURRENT_TIMESTAMP WHERE id = ?",
        data.nom, data.lieu, data.date, data.nb_parties, data.min_points_equipe,
        data.donnes_par_partie, data.points_par_tour, data.total_points_table,
        data.mode_participation, data.mode_tirage, data.reglement, id);
    if (!done) return db_fail<void>(std::move(done.error()));
    return {};
}

Result<void> delete_concours(const db::DbPool& pool, std::int64_t id) {
    auto conn = pool.acquire();
    if (!conn) return db_fail<void>(std::move(conn.error()));
    auto done = (*conn)->execute("DELETE FROM concours WHERE id = ?", id);
    if (!done) return db_fail<void>(std::move(done.error()));
    return {};
}

Result<void> lock_concours(const db::DbPool& pool, std::int64_t id) {
    auto conn = pool.acquire();
    if (!conn) return db_fail<void>(std::move(conn.error()));
    auto changed = (*conn)->execute("UPDATE concours SET inscriptions_bloquees = 1 WHERE id = ?", id);
    if (!changed) return db_fail<void>(std::move(changed.error()));
    if (*changed == 0) return std::unexpected(AppError::not_found("Concours introuvable"));
    return {};
}

}  // namespace dv
