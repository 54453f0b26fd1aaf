/*
 * Reads and writes the participants table. Each query is written once for a caller's connection,
 * and the pool overloads run it through with_connection, so the same code can run alone or inside
 * an import or draw transaction. ids_query serves both the team list and the player list, which
 * differ only in their SQL. participant_label builds the text shown for a participant.
 */
#include "services/participants_service.hpp"

#include "services/with_connection.hpp"

#include <utility>

namespace dv {

namespace {

// Binds concours_id as the only parameter and collects the id column of each row in query order;
// the first id that does not read stops the query, and its error is returned through db_failure.
Result<std::vector<std::int64_t>> ids_query(db::Connection& conn, std::string_view sql,
                                            std::int64_t concours_id) {
    std::vector<std::int64_t> ids;
    auto done = conn.query(sql, concours_id, [&](const db::Row& row) -> db::DbResult<void> {
        auto id = row.get_i64("id");
        if (!id) return std::unexpected(std::move(id.error()));
        ids.push_back(*id);
        return {};
    });
    if (!done) return db_failure(std::move(done.error()));
    return ids;
}

// nom is not tested here, so a row with both players set counts as a team even when nom is filled.
constexpr std::string_view kTeamIdsSql =
    "SELECT id FROM participants WHERE concours_id = ? AND joueur1 IS NOT NULL "
    "AND joueur2 IS NOT NULL ORDER BY numero ASC";
// A row with nom and joueur1 set but joueur2 NULL matches neither this query nor the team query,
// so it is never drawn.
constexpr std::string_view kPlayerIdsSql =
    "SELECT id FROM participants WHERE concours_id = ? AND nom IS NOT NULL "
    "AND joueur1 IS NULL AND joueur2 IS NULL ORDER BY numero ASC";

}  // namespace

Result<std::vector<Participant>> get_participants_by_concours(db::Connection& conn,
                                                              std::int64_t concours_id) {
    // read_records turns each row into a Participant; the order by numero is what the export and
    // the ranking index rely on.
    return as_result(read_records<Participant>(
        conn, "SELECT * FROM participants WHERE concours_id = ? ORDER BY numero ASC", concours_id));
}

Result<std::vector<Participant>> get_participants_by_concours(const db::DbPool& pool,
                                                              std::int64_t concours_id) {
    return with_connection(pool, [&](db::Connection& conn) {
        return get_participants_by_concours(conn, concours_id);
    });
}

Result<void> add_participant(const db::DbPool& pool, std::int64_t concours_id, std::int64_t numero,
                             const std::optional<std::string>& nom,
                             const std::optional<std::string>& joueur1,
                             const std::optional<std::string>& joueur2) {
    return with_connection(pool, [&](db::Connection& conn) {
        // lot is not in the column list, so it takes the table's default value.
        return without_count(
            conn.execute("INSERT INTO participants (numero, nom, joueur1, joueur2, concours_id) "
                         "VALUES (?, ?, ?, ?, ?)",
                         numero, nom, joueur1, joueur2, concours_id));
    });
}

Result<void> insert_participant(db::Connection& conn, const ParticipantInsert& values,
                                std::int64_t concours_id) {
    // Unlike add_participant, lot is bound too, and a lot of none stores NULL.
    return as_result(without_count(conn.execute(
        "INSERT INTO participants (numero, nom, joueur1, joueur2, lot, concours_id) "
        "VALUES (?, ?, ?, ?, ?, ?)",
        values.numero, values.nom, values.joueur1, values.joueur2, values.lot, concours_id)));
}

Result<void> update_participant(const db::DbPool& pool, std::int64_t id,
                                const std::optional<std::string>& nom,
                                const std::optional<std::string>& joueur1,
                                const std::optional<std::string>& joueur2) {
    return with_connection(pool, [&](db::Connection& conn) {
        // No row with that id is still a success: the count of changed rows is dropped by
        // without_count.
        return without_count(
            conn.execute("UPDATE participants SET nom = ?, joueur1 = ?, joueur2 = ? WHERE id = ?",
                         nom, joueur1, joueur2, id));
    });
}

Result<void> update_participant_lot(const db::DbPool& pool, std::int64_t participant_id,
                                    const std::optional<std::string>& lot) {
    return with_connection(pool, [&](db::Connection& conn) {
        return without_count(
            conn.execute("UPDATE participants SET lot = ? WHERE id = ?", lot, participant_id));
    });
}

Result<void> delete_participant(const db::DbPool& pool, std::int64_t id) {
    return with_connection(pool, [&](db::Connection& conn) {
        // Deleting an id that does not exist succeeds as well.
        return without_count(conn.execute("DELETE FROM participants WHERE id = ?", id));
    });
}

Result<std::vector<ParticipantNumero>> get_participant_numeros_by_concours(
    db::Connection& conn, std::int64_t concours_id) {
    std::vector<ParticipantNumero> list;
    // No ORDER BY, so the rows come in whatever order the database returns them.
    auto done = conn.query("SELECT id, numero FROM participants WHERE concours_id = ?", concours_id,
                           [&](const db::Row& row) -> db::DbResult<void> {
                               auto id = row.get_i64("id");
                               if (!id) return std::unexpected(std::move(id.error()));
                               auto numero = row.get_i64("numero");
                               if (!numero) return std::unexpected(std::move(numero.error()));
                               // A row adds its entry only after both columns have read; the first
                               // failing column stops the query.
                               list.push_back({*id, *numero});
                               return {};
                           });
    if (!done) return db_failure(std::move(done.error()));
    return list;
}

Result<std::vector<std::int64_t>> get_team_ids_by_concours(db::Connection& conn,
                                                           std::int64_t concours_id) {
    return ids_query(conn, kTeamIdsSql, concours_id);
}

Result<std::vector<std::int64_t>> get_team_ids_by_concours(const db::DbPool& pool,
                                                           std::int64_t concours_id) {
    // Calls ids_query directly with the same SQL as the connection overload, so both overloads
    // give the same list.
    return with_connection(
        pool, [&](db::Connection& conn) { return ids_query(conn, kTeamIdsSql, concours_id); });
}

Result<std::vector<std::int64_t>> get_player_ids_by_concours(db::Connection& conn,
                                                             std::int64_t concours_id) {
    return ids_query(conn, kPlayerIdsSql, concours_id);
}

Result<std::vector<std::int64_t>> get_player_ids_by_concours(const db::DbPool& pool,
                                                             std::int64_t concours_id) {
    return with_connection(
        pool, [&](db::Connection& conn) { return ids_query(conn, kPlayerIdsSql, concours_id); });
}

// A present nom wins even when empty; otherwise an absent player reads as empty text, so joueur1
// "Ana" with no joueur2 gives "Ana & ".
std::string participant_label(const Participant& p) {
    if (p.nom) return *p.nom;
    std::string label = p.joueur1.value_or(std::string());
    label += " & ";
    if (p.joueur2) label += *p.joueur2;
    return label;
}

}  // namespace dv
