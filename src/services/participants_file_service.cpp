/*
 * Moves a tournament's participant list between the database and CSV text. Both directions first
 * load the tournament and choose a layout from its participation mode: teams carry joueur1 and
 * joueur2, single players carry nom. Export reads every participant, writes a header and then one
 * record per participant through csv::Writer, and rejects output that is not UTF-8. Import reads
 * records one by one with csv::HeaderReader inside one immediate transaction and merges each by
 * numero through find_by_numero, update_names and insert_participant, all on the transaction's
 * connection.
 */
#include "services/participants_file_service.hpp"

#include <expected>
#include <optional>
#include <utility>

#include "csv/csv.hpp"
#include "csv/participant_rows.hpp"
#include "json/json.hpp"
#include "models/records.hpp"
#include "services/concours_service.hpp"
#include "services/participants_service.hpp"
#include "services/with_connection.hpp"

namespace dv {

namespace {

enum class Layout { Equipes, Individuel };

std::optional<Layout> layout_of(const Concours& concours) {
    if (concours.mode_participation == ModeParticipation::equipes) return Layout::Equipes;
    if (concours.mode_participation == ModeParticipation::individuel) return Layout::Individuel;
    // Any other mode gives none, and both export and import turn that into InvalidFormat.
    return std::nullopt;
}

// The participant of this tournament that already has `numero`, if any; runs
// on the import's transaction, so it sees the rows inserted earlier by it.
Result<std::optional<std::int64_t>> find_by_numero(db::Connection& conn, std::int64_t concours_id,
                                                   std::int64_t numero) {
    return as_result(conn.query_optional(
        "SELECT id FROM participants WHERE concours_id = ? AND numero = ?", concours_id, numero,
        [](const db::Row& row) { return row.get_i64("id"); }));
}

Result<void> update_names(db::Connection& conn, std::int64_t id,
                          std::optional<std::string_view> nom,
                          std::optional<std::string_view> joueur1,
                          std::optional<std::string_view> joueur2) {
    // All three names are overwritten together; a name given as none becomes NULL, which is how an
    // import clears the names of the other layout.
    return as_result(without_count(
        conn.execute("UPDATE participants SET nom = ?, joueur1 = ?, joueur2 = ? WHERE id = ?", nom,
                     joueur1, joueur2, id)));
}

// Updates the participant that has the number, or adds it without a prize.
Result<void> merge(db::Connection& conn, std::int64_t concours_id, std::int64_t numero,
                   std::optional<std::string_view> nom, std::optional<std::string_view> joueur1,
                   std::optional<std::string_view> joueur2) {
    auto existing = find_by_numero(conn, concours_id, numero);
    if (!existing) return std::unexpected(std::move(existing.error()));
    // Only the names change, so an existing participant keeps its id, numero and lot.
    if (*existing) return update_names(conn, **existing, nom, joueur1, joueur2);
    return insert_participant(conn, ParticipantInsert{numero, nom, joueur1, joueur2, std::nullopt},
                              concours_id);
}

}  // namespace

Result<std::string> export_participants_csv(const db::DbPool& pool, std::int64_t concours_id) {
    auto concours = get_concours_by_id(pool, concours_id);
    if (!concours) return std::unexpected(std::move(concours.error()));
    auto participants = get_participants_by_concours(pool, concours_id);
    if (!participants) return std::unexpected(std::move(participants.error()));
    const auto layout = layout_of(*concours);
    // Checked only after both reads, so a missing tournament or a failed read is reported first.
    if (!layout) return std::unexpected(AppError::invalid_format());

    csv::Writer writer;
    auto header = *layout == Layout::Equipes ? writer.write_record(csv::kEquipeColumns)
                                             : writer.write_record(csv::kIndividuelColumns);
    if (!header) return std::unexpected(AppError(std::move(header.error())));
    for (const Participant& p : *participants) {
        // Every participant is written, whichever names it has filled.
        auto written = *layout == Layout::Equipes
                           ? csv::write_equipe_record(writer, p.numero, p.joueur1, p.joueur2)
                           : csv::write_individuel_record(writer, p.numero, p.nom);
        if (!written) return std::unexpected(AppError(std::move(written.error())));
    }
    // finish gives the whole text; its error is turned into an AppError by map_csv_writer_error.
    auto bytes = map_csv_writer_error(writer.finish());
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    // Names stored by another program may hold bytes that are not UTF-8.
    if (!json::is_valid_utf8(*bytes)) return std::unexpected(AppError::invalid_format());
    return std::move(*bytes);
}

Result<void> import_participants_csv(const db::DbPool& pool, std::int64_t concours_id,
                                     std::string text) {
    // Read on its own pooled connection, before the transaction opens.
    auto concours = get_concours_by_id(pool, concours_id);
    if (!concours) return std::unexpected(std::move(concours.error()));

    // Every statement below runs on this transaction; leaving early rolls it back. Immediate:
    // it reads before it writes, and must wait for another writer rather than fail.
    return with_transaction(pool, db::TxMode::Immediate, [&](db::Connection& conn) -> Result<void> {
        // An unknown mode fails before any record is read, so the transaction has written nothing.
        const auto layout = layout_of(*concours);
        if (!layout) return std::unexpected(AppError::invalid_format());

        csv::HeaderReader reader(text);
        for (;;) {
            auto record = reader.next();
            if (!record) return std::unexpected(AppError(std::move(record.error())));
            // Reaching the end of the text is the only success; every merge made so far is kept by
            // the transaction.
            if (!*record) return {};
            Result<void> merged;
            if (*layout == Layout::Equipes) {
                auto row = csv::csv_participant_equipe_from_record(reader.headers(), **record,
                                                                   reader.record_position());
                if (!row) return std::unexpected(AppError(std::move(row.error())));
                // nom is passed as none, so a number stored earlier as a single player loses its
                // nom and becomes a team.
                merged =
                    merge(conn, concours_id, row->numero, std::nullopt, row->joueur1, row->joueur2);
            } else {
                auto row = csv::csv_participant_individuel_from_record(reader.headers(), **record,
                                                                       reader.record_position());
                if (!row) return std::unexpected(AppError(std::move(row.error())));
                merged =
                    merge(conn, concours_id, row->numero, row->nom, std::nullopt, std::nullopt);
            }
            // A file that repeats a numero updates, on its second record, the row that its first
            // record inserted; for example, two records numbered 5 give one participant holding
            // the names from the second record.
            if (!merged) return std::unexpected(std::move(merged.error()));
        }
    });
}

}  // namespace dv
