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

struct ExportParticipant {
    std::int64_t numero = 0;
    std::optional<std::string> nom;
    std::optional<std::string> joueur1;
    std::optional<std::string> joueur2;
    std::optional<std::string> lot;
    friend bool operator==(const ExportParticipant&, const ExportParticipant&) = default;
};

struct ExportTable {
    std::int64_t numero = 0;
    std::vector<std::int64_t> equipe_a;  // participant numbers, not ids
    std::vector<std::int64_t> equipe_b;
    std::optional<std::int64_t> score_a;
    std::optional<std::int64_t> score_b;
    std::string etat;
    friend bool operator==(const ExportTable&, const ExportTable&) = default;
};

struct ExportPartie {
    std::int64_t numero = 0;
    std::string etat;
    std::vector<ExportTable> tables;
    friend bool operator==(const ExportPartie&, const ExportPartie&) = default;
};

struct ConcoursExport {
    ExportMeta meta;
    ExportConcours concours;
    std::vector<ExportParticipant> participants;
    std::vector<ExportPartie> parties;
    friend bool operator==(const ConcoursExport&, const ConcoursExport&) = default;
};

const json::Record<ExportMeta>& json_record(json::Tag<ExportMeta>);
const json::Record<ExportConcours>& json_record(json::Tag<ExportConcours>);
const json::Record<ExportParticipant>& json_record(json::Tag<ExportParticipant>);
const json::Record<ExportTable>& json_record(json::Tag<ExportTable>);
const json::Record<ExportPartie>& json_record(json::Tag<ExportPartie>);
const json::Record<ConcoursExport>& json_record(json::Tag<ConcoursExport>);

inline constexpr std::string_view kArchiveFormat = "donnevale-export";

// The bytes that are signed: no whitespace, every key, null for absent values.
std::string concours_export_to_json(const ConcoursExport& archive);
// The text of the archive file: two-space indentation, no final line feed.
std::string concours_export_to_pretty_json(const ConcoursExport& archive);
// Reads a whole archive text; the error's message ends with its position.
std::expected<ConcoursExport, json::ParseError> concours_export_from_json(std::string_view text);

// HMAC-SHA256 of `bytes` with `key`, as 64 lowercase hexadecimal characters.
std::string hmac_sha256_hex(std::string_view key, std::string_view bytes);
// The archive signature: HMAC-SHA256 with the archive key of this build.
std::string compute_signature(std::string_view bytes);

// The archive key's marker test and signature check; InvalidFormat when either fails.
Result<void> verify_archive(const ConcoursExport& archive);

// Table sides between stored id lists and archive number lists.
Result<std::vector<std::int64_t>> equipe_numeros_from_ids(
    std::string_view equipe_ids, const std::map<std::int64_t, std::int64_t>& numero_by_id);
Result<std::vector<std::int64_t>> equipe_ids_from_numeros(
    const std::vector<std::int64_t>& numeros, const std::map<std::int64_t, std::int64_t>& id_by_numero);

// The signed archive of a tournament (reads only).
Result<ConcoursExport> export_concours_archive(const db::DbPool& pool, std::int64_t concours_id);
// Verifies, then stores the archive as a new tournament in one transaction;
// gives the new id. Step failures and the outcome go to the error output.
Result<std::int64_t> import_concours_archive(const db::DbPool& pool, const ConcoursExport& archive);

}  // namespace dv
