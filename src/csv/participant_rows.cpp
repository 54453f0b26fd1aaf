/*
 * Turns one record, read against the header row, into a team or individual participant row, and
 * writes such rows back out. Both readers go through locate, which walks the header row once,
 * keeps the index of each wanted column, and parses `numero` as soon as its column is met. A
 * duplicate column, a missing column or a bad number comes back as a Deserialize error at the
 * record's position. The rows returned hold views into the record's fields, so they are valid only
 * while the text the reader split stays alive.
 */
#include "csv/participant_rows.hpp"

#include <array>
#include <optional>

namespace dv::csv {

namespace {

// Only the fields shared by every Deserialize error are set here; each caller then fills `name`,
// `field` or `int_error`, as its kind needs.
Error deserialize_error(const Position& pos, DeserializeKind kind) {
    Error e;
    e.kind = ErrorKind::Deserialize;
    e.pos = pos;
    e.deserialize = kind;
    return e;
}

// Finds the columns named in `names` (column 0 being `numero`, parsed on the
// way), walking the header row in file order as the record is read.
template <std::size_t N>
std::expected<std::array<std::size_t, N>, Error> locate(
    const std::array<std::string_view, N>& names, const Record& headers, const Record& record,
    const Position& pos, std::int64_t& numero) {
    std::array<std::optional<std::size_t>, N> seen{};
    // Only columns present in both rows are scanned. A wanted name that sits past the shorter of
    // the two is reported as missing.
    const std::size_t columns = std::min(headers.size(), record.size());
    for (std::size_t i = 0; i < columns; ++i) {
        for (std::size_t k = 0; k < N; ++k) {
            if (headers[i] != names[k]) continue;
            // The duplicate is caught as soon as the name comes up a second time. For example,
            // headers "numero,nom,nom" fail at column 2 with name "nom", and no later column is
            // examined.
            if (seen[k]) {
                Error e = deserialize_error(pos, DeserializeKind::DuplicateField);
                e.name = std::string(names[k]);
                return std::unexpected(std::move(e));
            }
            seen[k] = i;
            // The number is parsed at its column's first occurrence. A parse failure records that
            // column's index along with the parser's cause, e.g. field 0 with InvalidDigit for
            // "abc".
            if (k == 0) {
                auto n = parse_i64(record[i]);
                if (!n) {
                    Error e = deserialize_error(pos, DeserializeKind::ParseInt);
                    e.field = i;
                    e.int_error = n.error();
                    return std::unexpected(std::move(e));
                }
                numero = *n;
            }
        }
    }
    std::array<std::size_t, N> at{};
    // Names are checked in layout order. So when both "joueur1" and "joueur2" are absent, the
    // error names "joueur1".
    for (std::size_t k = 0; k < N; ++k) {
        if (!seen[k]) {
            Error e = deserialize_error(pos, DeserializeKind::MissingField);
            e.name = std::string(names[k]);
            return std::unexpected(std::move(e));
        }
        at[k] = *seen[k];
    }
    return at;
}

}  // namespace

std::expected<CsvParticipantEquipe, Error> csv_participant_equipe_from_record(const Record& headers,
                                                                              const Record& record,
                                                                              const Position& pos) {
    CsvParticipantEquipe row;
    auto at = locate(kEquipeColumns, headers, record, pos, row.numero);
    if (!at) return std::unexpected(std::move(at.error()));
    // Each index stored in `at` is below the record's size, because locate only records columns it
    // reached while scanning.
    row.joueur1 = record[(*at)[1]];
    row.joueur2 = record[(*at)[2]];
    return row;
}

std::expected<CsvParticipantIndividuel, Error> csv_participant_individuel_from_record(
    const Record& headers, const Record& record, const Position& pos) {
    CsvParticipantIndividuel row;
    auto at = locate(kIndividuelColumns, headers, record, pos, row.numero);
    if (!at) return std::unexpected(std::move(at.error()));
    row.nom = record[(*at)[1]];
    return row;
}

std::expected<void, Error> write_equipe_record(Writer& writer, std::int64_t numero,
                                               const std::optional<std::string>& joueur1,
                                               const std::optional<std::string>& joueur2) {
    // An absent name becomes an empty field. A team numbered 7 with no players is therefore
    // written as "7,,".
    const std::string n = std::to_string(numero);
    return writer.write_record({n, joueur1 ? std::string_view(*joueur1) : std::string_view(),
                                joueur2 ? std::string_view(*joueur2) : std::string_view()});
}

std::expected<void, Error> write_individuel_record(Writer& writer, std::int64_t numero,
                                                   const std::optional<std::string>& nom) {
    const std::string n = std::to_string(numero);
    return writer.write_record({n, nom ? std::string_view(*nom) : std::string_view()});
}

}  // namespace dv::csv
