#pragma once
// The tournament archive: its six records, the compact encoding that is
// signed, the pretty encoding written to the file, the signature, and the
// export and import of a whole tournament.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/pool.hpp"
#include "json/record.hpp"
#include "models/app_error.hpp"
#include "models/fields.hpp"

namespace dv {

struct ExportMeta {
    std::string format;
    std::string version;
    std::uint32_t schema_version = 0;
    std::string exported_at;
    std::string logiciel;
    std::string signature;
    friend bool operator==(const ExportMeta&, const ExportMeta&) = default;
};
constexpr auto record_fields(json::Tag<ExportMeta>) {
    return fields(
        "ExportMeta", field("format", &ExportMeta::format), field("version", &ExportMeta::version),
        field("schema_version", &ExportMeta::schema_version),
        field("exported_at", &ExportMeta::exported_at), field("logiciel", &ExportMeta::logiciel),
        field("signature", &ExportMeta::signature));
}

struct ExportConcours {
    std::string nom;
    std::optional<std::string> lieu;
    std::string date;
    std::int64_t nb_parties = 0;
    std::int64_t min_points_equipe = 0;
    std::int64_t donnes_par_partie = 0;
    std::int64_t points_par_tour = 0;
    std::int64_t total_points_table = 0;
    std::string mode_participation;
    std::string mode_tirage;
    std::optional<std::string> reglement;
    std::int64_t inscriptions_bloquees = 0;
    friend bool operator==(const ExportConcours&, const ExportConcours&) = default;
};
constexpr auto record_fields(json::Tag<ExportConcours>) {
    return fields("ExportConcours", field("nom", &ExportConcours::nom),
                  field("lieu", &ExportConcours::lieu), field("date", &ExportConcours::date),
                  field("nb_parties", &ExportConcours::nb_parties),
                  field("min_points_equipe", &ExportConcours::min_points_equipe),
                  field("donnes_par_partie", &ExportConcours::donnes_par_partie),
                  field("points_par_tour", &ExportConcours::points_par_tour),
                  field("total_points_table", &ExportConcours::total_points_table),
                  field("mode_participation", &ExportConcours::mode_participation),
                  field("mode_tirage", &ExportConcours::mode_tirage),
                  field("reglement", &ExportConcours::reglement),
                  field("inscriptions_bloquees", &ExportConcours::inscriptions_bloquees));
}

struct ExportParticipant {
    std::int64_t numero = 0;
    std::optional<std::string> nom;
    std::optional<std::string> joueur1;
    std::optional<std::string> joueur2;
    std::optional<std::string> lot;
    friend bool operator==(const ExportParticipant&, const ExportParticipant&) = default;
};
constexpr auto record_fields(json::Tag<ExportParticipant>) {
    return fields(
        "ExportParticipant", field("numero", &ExportParticipant::numero),
        field("nom", &ExportParticipant::nom), field("joueur1", &ExportParticipant::joueur1),
        field("joueur2", &ExportParticipant::joueur2), field("lot", &ExportParticipant::lot));
}

struct ExportTable {
    std::int64_t numero = 0;
    std::vector<std::int64_t> equipe_a;  // participant numbers, not ids
    std::vector<std::int64_t> equipe_b;
    std::optional<std::int64_t> score_a;
    std::optional<std::int64_t> score_b;
    std::string etat;
    friend bool operator==(const ExportTable&, const ExportTable&) = default;
};
constexpr auto record_fields(json::Tag<ExportTable>) {
    return fields("ExportTable", field("numero", &ExportTable::numero),
                  field("equipe_a", &ExportTable::equipe_a),
                  field("equipe_b", &ExportTable::equipe_b),
                  field("score_a", &ExportTable::score_a), field("score_b", &ExportTable::score_b),
                  field("etat", &ExportTable::etat));
}

struct ExportPartie {
    std::int64_t numero = 0;
    std::string etat;
    std::vector<ExportTable> tables;
    friend bool operator==(const ExportPartie&, const ExportPartie&) = default;
};
constexpr auto record_fields(json::Tag<ExportPartie>) {
    return fields("ExportPartie", field("numero", &ExportPartie::numero),
                  field("etat", &ExportPartie::etat), field("tables", &ExportPartie::tables));
}

struct ConcoursExport {
    ExportMeta meta;
    ExportConcours concours;
    std::vector<ExportParticipant> participants;
    std::vector<ExportPartie> parties;
    friend bool operator==(const ConcoursExport&, const ConcoursExport&) = default;
};
constexpr auto record_fields(json::Tag<ConcoursExport>) {
    return fields("ConcoursExport", field("meta", &ConcoursExport::meta),
                  field("concours", &ConcoursExport::concours),
                  field("participants", &ConcoursExport::participants),
                  field("parties", &ConcoursExport::parties));
}

inline constexpr std::string_view kArchiveFormat = "donnevale-export";

// The bytes that are signed: no whitespace, every key, null for absent values.
std::string concours_export_to_json(const ConcoursExport& archive);
// The text of the archive file: two-space indentation, no final line feed.
std::string concours_export_to_pretty_json(const ConcoursExport& archive);
// Reads a whole archive text; the error's message ends with its position.
std::expected<ConcoursExport, json::ParseError> concours_export_from_json(std::string_view text);

// HMAC-SHA256 of `bytes` with `key`, as 64 lowercase hexadecimal characters.
std::string hmac_sha256_hex(std::string_view key, std::string_view bytes);
// The signature of an archive, as the export writes it and the import checks it:
// hmac_sha256_hex of its compact text with the signature left empty, with the
// archive key of this build (or `key`). The text is hashed as it is written, a few
// kilobytes at a time, and never held whole.
std::string archive_signature(const ConcoursExport& archive);
std::string archive_signature(const ConcoursExport& archive, std::string_view key);

// The archive key's marker test and signature check; InvalidFormat when either fails.
Result<void> verify_archive(const ConcoursExport& archive);

// Table sides between stored id lists and archive number lists.
Result<std::vector<std::int64_t>> equipe_numeros_from_ids(
    std::string_view equipe_ids, const std::map<std::int64_t, std::int64_t>& numero_by_id);
Result<std::vector<std::int64_t>> equipe_ids_from_numeros(
    const std::vector<std::int64_t>& numeros,
    const std::map<std::int64_t, std::int64_t>& id_by_numero);

// The signed archive of a tournament (reads only).
Result<ConcoursExport> export_concours_archive(const db::DbPool& pool, std::int64_t concours_id);
// Verifies, then stores the archive as a new tournament in one transaction;
// gives the new id. Step failures and the outcome go to the error output.
// Taken by value: its texts are moved into the rows, not copied.
Result<std::int64_t> import_concours_archive(const db::DbPool& pool, ConcoursExport archive);

}  // namespace dv
