/*
 * Turns either a parsed JSON value or raw JSON text into a tournament insert, one table insert, or
 * a list of table inserts. Each function forwards to the generic JSON reader, which is driven by
 * the record's field table. The reader's ParseError comes back unchanged, and the text forms parse
 * and convert in a single call.
 */
#include "models/inputs.hpp"

namespace dv {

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
