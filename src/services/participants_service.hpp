#pragma once

// Participants of a tournament (teams or single players).

#include "db/connection.hpp"
#include "db/pool.hpp"
#include "models/app_error.hpp"
#include "models/records.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dv {

// A participant's id and its registration number.
struct ParticipantNumero {
    std::int64_t id = 0;
    std::int64_t numero = 0;
    friend bool operator==(const ParticipantNumero&, const ParticipantNumero&) = default;
};

// The values of one participant to store (its tournament is given beside them).
// Views of the caller's texts, stored without a copy: an import's names may be long.
struct ParticipantInsert {
    std::int64_t numero = 0;
    std::optional<std::string_view> nom;
    std::optional<std::string_view> joueur1;
    std::optional<std::string_view> joueur2;
    std::optional<std::string_view> lot;
};

// By numero ascending; empty for a tournament that has none or does not exist.
Result<std::vector<Participant>> get_participants_by_concours(const db::DbPool& pool,
                                                              std::int64_t concours_id);
Result<std::vector<Participant>> get_participants_by_concours(db::Connection& conn,
                                                              std::int64_t concours_id);

// add_participant: numero, nom, joueur1, joueur2, concours_id; lot stays NULL.
Result<void> add_participant(const db::DbPool& pool, std::int64_t concours_id, std::int64_t numero,
                             const std::optional<std::string>& nom,
                             const std::optional<std::string>& joueur1,
                             const std::optional<std::string>& joueur2);

// On the caller's connection (the imports' transaction), lot included.
Result<void> insert_participant(db::Connection& conn, const ParticipantInsert& values,
                                std::int64_t concours_id);

// Sets all three names (an absent one to NULL); no row with that id is no failure.
Result<void> update_participant(const db::DbPool& pool, std::int64_t id,
                                const std::optional<std::string>& nom,
                                const std::optional<std::string>& joueur1,
                                const std::optional<std::string>& joueur2);

// Sets (or clears, when absent) the prize.
Result<void> update_participant_lot(const db::DbPool& pool, std::int64_t participant_id,
                                    const std::optional<std::string>& lot);

Result<void> delete_participant(const db::DbPool& pool, std::int64_t id);

// On the caller's connection; no particular order.
Result<std::vector<ParticipantNumero>> get_participant_numeros_by_concours(
    db::Connection& conn, std::int64_t concours_id);

// Ids of the teams (joueur1 and joueur2 set), by numero ascending.
Result<std::vector<std::int64_t>> get_team_ids_by_concours(const db::DbPool& pool,
                                                           std::int64_t concours_id);
Result<std::vector<std::int64_t>> get_team_ids_by_concours(db::Connection& conn,
                                                           std::int64_t concours_id);
// Ids of the single players (nom set, joueur1 and joueur2 NULL), by numero ascending.
Result<std::vector<std::int64_t>> get_player_ids_by_concours(const db::DbPool& pool,
                                                             std::int64_t concours_id);
Result<std::vector<std::int64_t>> get_player_ids_by_concours(db::Connection& conn,
                                                             std::int64_t concours_id);

// nom when present (even empty), else joueur1 + " & " + joueur2 (absent as empty).
std::string participant_label(const Participant& p);

}  // namespace dv
