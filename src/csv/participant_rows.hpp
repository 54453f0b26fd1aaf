#pragma once
// The row records of a participant list file, read from one record by the
// names of the header row (exact match; other columns ignored).

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "csv/csv.hpp"

namespace dv::csv {

// Team layout: columns "numero", "joueur1", "joueur2". The names are views of
// the record's fields.
struct CsvParticipantEquipe {
    std::int64_t numero = 0;
    std::string_view joueur1;
    std::string_view joueur2;
    friend bool operator==(const CsvParticipantEquipe&, const CsvParticipantEquipe&) = default;
};

// Individual layout: columns "numero", "nom".
struct CsvParticipantIndividuel {
    std::int64_t numero = 0;
    std::string_view nom;
    friend bool operator==(const CsvParticipantIndividuel&,
                           const CsvParticipantIndividuel&) = default;
};

// A column of the layout that is missing or named twice, or a `numero` that
// is not a whole number, is an error of kind Deserialize at `pos`.
std::expected<CsvParticipantEquipe, Error> csv_participant_equipe_from_record(const Record& headers,
                                                                              const Record& record,
                                                                              const Position& pos);
std::expected<CsvParticipantIndividuel, Error> csv_participant_individuel_from_record(
    const Record& headers, const Record& record, const Position& pos);

// The header rows that the export writes, in this order.
inline constexpr std::array<std::string_view, 3> kEquipeColumns{"numero", "joueur1", "joueur2"};
inline constexpr std::array<std::string_view, 2> kIndividuelColumns{"numero", "nom"};

// One exported participant: the number in decimal, an absent name as an
// empty field.
std::expected<void, Error> write_equipe_record(Writer& writer, std::int64_t numero,
                                               const std::optional<std::string>& joueur1,
                                               const std::optional<std::string>& joueur2);
std::expected<void, Error> write_individuel_record(Writer& writer, std::int64_t numero,
                                                   const std::optional<std::string>& nom);

}  // namespace dv::csv
