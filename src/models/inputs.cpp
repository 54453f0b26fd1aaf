#include "models/inputs.hpp"

namespace dv {

const json::Record<ConcoursInsert>& json_record(json::Tag<ConcoursInsert>) {
    static const json::Record<ConcoursInsert> r{
        "ConcoursInsert",
        {
            {"nom", &ConcoursInsert::nom},
            {"lieu", &ConcoursInsert::lieu},
            {"date", &ConcoursInsert::date},
            {"nb_parties", &ConcoursInsert::nb_parties},
            {"min_points_equipe", &ConcoursInsert::min_points_equipe},
            {"donnes_par_partie", &ConcoursInsert::donnes_par_partie},
            {"points_par_tour", &ConcoursInsert::points_par_tour},
            {"total_points_table", &ConcoursInsert::total_points_table},
            {"mode_participation", &ConcoursInsert::mode_participation},
            {"mode_tirage", &ConcoursInsert::mode_tirage},
            {"reglement", &ConcoursInsert::reglement},
        }};
    return r;
}

const json::Record<TableInsert>& json_record(json::Tag<TableInsert>) {
    static const json::Record<TableInsert> r{"TableInsert",
                                             {
                                                 {"numero", &TableInsert::numero},
                                                 {"equipe_a", &TableInsert::equipe_a},
                                                 {"equipe_b", &TableInsert::equipe_b},
                                             }};
    return r;
}

std::expected<ConcoursInsert, json::ParseError> concours_insert_from_json(const json::Value& v) {
    return json::from_value<ConcoursInsert>(v);
}

std::expected<TableInsert, json::ParseError> table_insert_from_json(const json::Value& v) {
    return json::from_value<TableInsert>(v);
}

std::expected<std::vector<TableInsert>, json::ParseError> table_inserts_from_json(
    const json::Value& v) {
    return json::from_value<std::vector<TableInsert>>(v);
}

std::expected<ConcoursInsert, json::ParseError> concours_insert_from_json_text(std::string_view text) {
    return json::from_json<ConcoursInsert>(text);
}

std::expected<TableInsert, json::ParseError> table_insert_from_json_text(std::string_view text) {
    return json::from_json<TableInsert>(text);
}

std::expected<std::vector<TableInsert>, json::ParseError> table_inserts_from_json_text(
    std::string_view text) {
    return json::from_json<std::vector<TableInsert>>(text);
}

}  // namespace dv
