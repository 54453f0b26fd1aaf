#include "models/records.hpp"

#include <charconv>

#include "json/reader.hpp"
#include "json/record.hpp"

namespace dv {
namespace {

// A required column: NULL reads as 0 / empty text; only a missing column or a
// value of another kind fails.
db::DbResult<std::int64_t> required_i64(const db::Row& row, std::string_view column) {
    auto v = row.get_opt_i64(column);
    if (!v) return std::unexpected(std::move(v.error()));
    return v->value_or(0);
}

// Texts go to the pages as JSON strings: bytes that are not UTF-8 fail the read.
db::DbResult<std::optional<std::string>> optional_text(const db::Row& row, std::string_view column) {
    auto v = row.get_opt_text(column);
    if (!v) return std::unexpected(std::move(v.error()));
    if (*v && !json::is_valid_utf8(**v))
        return std::unexpected(
            db::DbError::column_decode(std::string(column), "text is not valid UTF-8"));
    return std::move(*v);
}

db::DbResult<std::string> required_text(const db::Row& row, std::string_view column) {
    auto v = optional_text(row, column);
    if (!v) return std::unexpected(std::move(v.error()));
    if (!*v) return std::string();
    return std::move(**v);
}

void append_int(std::string& out, std::int64_t v) {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

template <class R>
std::string list_text(std::span<const R> list) {
    std::string out = "[";
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (i) out += ',';
        json::append_compact_text(out, list[i]);
    }
    out += ']';
    return out;
}

}  // namespace

namespace detail {

namespace {
template <class T>
void take(T& out, db::DbResult<T>&& v, ColumnError& error) {
    if (!v)
        error = std::move(v.error());
    else
        out = std::move(*v);
}
}  // namespace

void read_column(const db::Row& row, std::string_view column, std::int64_t& out, ColumnError& error) {
    if (!error) take(out, required_i64(row, column), error);
}
void read_column(const db::Row& row, std::string_view column, std::optional<std::int64_t>& out,
                 ColumnError& error) {
    if (!error) take(out, row.get_opt_i64(column), error);
}
void read_column(const db::Row& row, std::string_view column, std::string& out, ColumnError& error) {
    if (!error) take(out, required_text(row, column), error);
}
void read_column(const db::Row& row, std::string_view column, std::optional<std::string>& out,
                 ColumnError& error) {
    if (!error) take(out, optional_text(row, column), error);
}

}  // namespace detail

db::DbResult<Concours> concours_from_row(const db::Row& row) { return record_from_row<Concours>(row); }
db::DbResult<Participant> participant_from_row(const db::Row& row) { return record_from_row<Participant>(row); }
db::DbResult<Partie> partie_from_row(const db::Row& row) { return record_from_row<Partie>(row); }
db::DbResult<Table> table_from_row(const db::Row& row) { return record_from_row<Table>(row); }
db::DbResult<Setting> setting_from_row(const db::Row& row) { return record_from_row<Setting>(row); }

#define DV_RECORD_JSON(Type, writer)                                                   \
    void writer(std::string& out, const Type& r) { json::append_compact_text(out, r); } \
    json::Value to_json(const Type& r) { return json::to_value(r); }                  \
    std::string to_json_text(const Type& r) { return json::to_compact_text(r); }      \
    std::string to_json_text(std::span<const Type> list) { return list_text(list); }

DV_RECORD_JSON(Concours, concours_to_json)
DV_RECORD_JSON(Participant, participant_to_json)
DV_RECORD_JSON(Partie, partie_to_json)
DV_RECORD_JSON(Table, table_to_json)
DV_RECORD_JSON(ClassementEntry, classement_entry_to_json)

#undef DV_RECORD_JSON

std::string equipe_ids_to_text(std::span<const std::int64_t> ids) {
    std::string out = "[";
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (i) out += ',';
        append_int(out, ids[i]);
    }
    out += ']';
    return out;
}

std::expected<std::vector<std::int64_t>, json::ParseError> read_equipe_ids(std::string_view text) {
    json::Reader r(text);
    std::vector<std::int64_t> ids;
    bool ok = r.begin_seq("a sequence");
    if (ok) {
        bool first = true;
        bool has = false;
        while ((ok = r.next_element(first, has)) && has) {
            std::int64_t v = 0;
            if (!(ok = r.read_i64(v))) break;
            ids.push_back(v);
        }
        ok = r.end_seq(ok) && ok;
    }
    if (ok) ok = r.end();
    if (!ok || r.failed()) return std::unexpected(r.error());
    return ids;
}

}  // namespace dv
