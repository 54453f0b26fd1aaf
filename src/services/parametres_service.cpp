/*
 * Reads and writes rows of the settings table, each function on a pooled connection taken through
 * with_connection. get_setting_or_init reads with get_setting_value and writes the default with
 * upsert_setting only when no row exists. set_setting writes first and then tells the open pages
 * about a theme change. reset_settings empties the table.
 */
#include "services/parametres_service.hpp"

#include "json/json.hpp"
#include "services/with_connection.hpp"

namespace dv {

Result<std::optional<std::string>> get_setting_value(const db::DbPool& pool,
                                                     std::string_view code) {
    return with_connection(pool, [&](db::Connection& conn) {
        // query_optional gives none when no row has the code, so an unknown code is a success
        // holding none, not an error.
        return conn.query_optional("SELECT value FROM settings WHERE code = ?", code,
                                   [](const db::Row& row) -> db::DbResult<std::string> {
                                       // When get_text itself fails, the UTF-8 check is skipped
                                       // and that error is returned unchanged by the last line of
                                       // the lambda.
                                       auto text = row.get_text("value");
                                       // The value goes to the pages as a JSON string: bytes that
                                       // are not UTF-8 do not read.
                                       if (text && !json::is_valid_utf8(*text))
                                           return std::unexpected(db::DbError::column_decode(
                                               "value", "text is not valid UTF-8"));
                                       return text;
                                   });
    });
}

Result<void> upsert_setting(const db::DbPool& pool, std::string_view code, std::string_view value,
                            std::optional<std::string_view> type) {
    return with_connection(pool, [&](db::Connection& conn) {
        return without_count(
            conn.execute("INSERT INTO settings (code, value, type)\n"
                         "VALUES (?, ?, ?)\n"
                         "ON CONFLICT(code) DO UPDATE SET\n"
                         "value = excluded.value,\n"
                         "type = excluded.type,\n"
                         "updated_at = CURRENT_TIMESTAMP",
                         code, value, type));
    });
}

Result<std::string> get_setting_or_init(const db::DbPool& pool, std::string_view code,
                                        std::string_view default_value,
                                        std::optional<std::string_view> type) {
    auto stored = get_setting_value(pool, code);
    if (!stored) return std::unexpected(std::move(stored.error()));
    if (*stored) return std::move(**stored);
    // The default is written only when no row exists; a stored empty string counts as present and
    // is returned as is.
    if (auto w = upsert_setting(pool, code, default_value, type); !w)
        return std::unexpected(std::move(w.error()));
    return std::string(default_value);
}

Result<void> set_setting(const EmitEvent& emit, const db::DbPool& pool, std::string_view code,
                         std::string_view value, std::optional<std::string_view> type) {
    if (auto w = upsert_setting(pool, code, value, type); !w) return w;
    // The code must equal "theme" exactly, and an empty emit function sends nothing while the
    // write still counts as done.
    if (code == "theme" && emit) {
        std::string payload;
        // The payload is the value written as one JSON string, so the value dark becomes the text
        // "dark" with its quotes.
        json::append_compact_string(payload, value);
        emit("theme:changed", payload);
    }
    return {};
}

Result<void> reset_settings(const db::DbPool& pool) {
    // The statement has no condition, so every code goes, whatever its type.
    return with_connection(pool, [](db::Connection& conn) {
        return without_count(conn.execute("DELETE FROM settings"));
    });
}

}  // namespace dv
