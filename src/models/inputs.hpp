#pragma once
// The records that the pages send inside a command's arguments: a tournament
// to create or update, and the tables of a round. The commands read them through
// their field tables, as an object keyed by field name (unknown keys ignored, a
// repeated field refused) or as an array of the field values in order.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "json/json.hpp"
#include "json/record.hpp"
#include "models/fields.hpp"

namespace dv {

struct ConcoursInsert {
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
    friend bool operator==(const ConcoursInsert&, const ConcoursInsert&) = default;
};
constexpr auto record_fields(json::Tag<ConcoursInsert>) {
    return fields("ConcoursInsert", field("nom", &ConcoursInsert::nom),
                  field("lieu", &ConcoursInsert::lieu), field("date", &ConcoursInsert::date),
                  field("nb_parties", &ConcoursInsert::nb_parties),
                  field("min_points_equipe", &ConcoursInsert::min_points_equipe),
                  field("donnes_par_partie", &ConcoursInsert::donnes_par_partie),
                  field("points_par_tour", &ConcoursInsert::points_par_tour),
                  field("total_points_table", &ConcoursInsert::total_points_table),
                  field("mode_participation", &ConcoursInsert::mode_participation),
                  field("mode_tirage", &ConcoursInsert::mode_tirage),
                  field("reglement", &ConcoursInsert::reglement));
}

struct TableInsert {
    std::int64_t numero = 0;
    std::string equipe_a;  // EquipeIds text, stored as given
    std::string equipe_b;
    friend bool operator==(const TableInsert&, const TableInsert&) = default;
};
constexpr auto record_fields(json::Tag<TableInsert>) {
    return fields("TableInsert", field("numero", &TableInsert::numero),
                  field("equipe_a", &TableInsert::equipe_a),
                  field("equipe_b", &TableInsert::equipe_b));
}

}  // namespace dv
