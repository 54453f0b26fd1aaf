/*
 * Declares the six structs of a tournament archive export and, for each, a json_record overload
 * that lists its JSON keys against its members. ConcoursExport is the root. It holds the export
 * metadata, the tournament settings, the participants and the parties, and each party holds its
 * tables, so reading or writing the root reaches every other table. The overloads differ only in
 * their Tag<T> parameter, and each keeps its table in a function-local static that is built on the
 * first call and returned by reference afterwards. The order of entries in a table is the order
 * keys are written in, and the order of elements when a record is read in array form.
 */
#pragma once
// The six records of a tournament archive, declared on the typed-record
// layer the way the archive service declares them.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "json/record.hpp"

namespace archive_fixture {

// schema_version is unsigned 32-bit, so reading refuses a negative number or one above 4294967295
// as an invalid value.
struct ExportMeta {
    std::string format;
    std::string version;
    std::uint32_t schema_version = 0;
    std::string exported_at;
    std::string logiciel;
    std::string signature;
};

// lieu and reglement are optional, so they may be null or left out when read and are written as
// null when empty; the other members must be present.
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
};

// Only numero is required; nom, joueur1, joueur2 and lot may each be missing or null.
struct ExportParticipant {
    std::int64_t numero = 0;
    std::optional<std::string> nom;
    std::optional<std::string> joueur1;
    std::optional<std::string> joueur2;
    std::optional<std::string> lot;
};

// score_a and score_b are optional, so a table can be read or written with no score; equipe_a and
// equipe_b are lists of 64-bit integers.
struct ExportTable {
    std::int64_t numero = 0;
    std::vector<std::int64_t> equipe_a;
    std::vector<std::int64_t> equipe_b;
    std::optional<std::int64_t> score_a;
    std::optional<std::int64_t> score_b;
    std::string etat;
};

struct ExportPartie {
    std::int64_t numero = 0;
    std::string etat;
    std::vector<ExportTable> tables;
};

// The root record: the whole archive is one object with these four keys, and a missing required
// key in any nested record refuses the whole read.
struct ConcoursExport {
    ExportMeta meta;
    ExportConcours concours;
    std::vector<ExportParticipant> participants;
    std::vector<ExportPartie> parties;
};

using dv::json::Record;
using dv::json::Tag;

inline const Record<ExportMeta>& json_record(Tag<ExportMeta>) {
    // C++ constructs a local static exactly once, even when the first calls come at the same time,
    // and every later call gets the same object.
    static const Record<ExportMeta> r{"ExportMeta",
                                      {
                                          {"format", &ExportMeta::format},
                                          {"version", &ExportMeta::version},
                                          {"schema_version", &ExportMeta::schema_version},
                                          {"exported_at", &ExportMeta::exported_at},
                                          {"logiciel", &ExportMeta::logiciel},
                                          {"signature", &ExportMeta::signature},
                                      }};
    return r;
}

inline const Record<ExportConcours>& json_record(Tag<ExportConcours>) {
    using C = ExportConcours;
    static const Record<C> r{"ExportConcours",
                             {
                                 {"nom", &C::nom},
                                 {"lieu", &C::lieu},
                                 {"date", &C::date},
                                 {"nb_parties", &C::nb_parties},
                                 {"min_points_equipe", &C::min_points_equipe},
                                 {"donnes_par_partie", &C::donnes_par_partie},
                                 {"points_par_tour", &C::points_par_tour},
                                 {"total_points_table", &C::total_points_table},
                                 {"mode_participation", &C::mode_participation},
                                 {"mode_tirage", &C::mode_tirage},
                                 {"reglement", &C::reglement},
                                 {"inscriptions_bloquees", &C::inscriptions_bloquees},
                             }};
    return r;
}

inline const Record<ExportParticipant>& json_record(Tag<ExportParticipant>) {
    using P = ExportParticipant;
    static const Record<P> r{"ExportParticipant",
                             {
                                 {"numero", &P::numero},
                                 {"nom", &P::nom},
                                 {"joueur1", &P::joueur1},
                                 {"joueur2", &P::joueur2},
                                 {"lot", &P::lot},
                             }};
    return r;
}

inline const Record<ExportTable>& json_record(Tag<ExportTable>) {
    using T = ExportTable;
    static const Record<T> r{"ExportTable",
                             {
                                 {"numero", &T::numero},
                                 {"equipe_a", &T::equipe_a},
                                 {"equipe_b", &T::equipe_b},
                                 {"score_a", &T::score_a},
                                 {"score_b", &T::score_b},
                                 {"etat", &T::etat},
                             }};
    return r;
}

inline const Record<ExportPartie>& json_record(Tag<ExportPartie>) {
    using P = ExportPartie;
    static const Record<P> r{"ExportPartie",
                             {
                                 {"numero", &P::numero},
                                 {"etat", &P::etat},
                                 {"tables", &P::tables},
                             }};
    return r;
}

inline const Record<ConcoursExport>& json_record(Tag<ConcoursExport>) {
    using E = ConcoursExport;
    // meta, concours, participants and parties are records or lists of records, so they are read
    // and written through the tables of their own types above.
    static const Record<E> r{"ConcoursExport",
                             {
                                 {"meta", &E::meta},
                                 {"concours", &E::concours},
                                 {"participants", &E::participants},
                                 {"parties", &E::parties},
                             }};
    return r;
}

}  // namespace archive_fixture
