/*
 * Reads database rows into the shared records and writes records, or lists of them, as compact
 * JSON. RecordReader calls the read_column overloads once per field. Each overload routes its
 * failure through failed, so the first error is stored and the fold over the remaining fields
 * stops. Text columns pass through text_at, which refuses bytes that are not UTF-8 before they can
 * reach the JSON writer. A table side is kept as the text of a JSON integer array:
 * equipe_ids_to_text builds it and parse_equipe_ids reads it back.
 */
#include "models/records.hpp"

#include <charconv>

#include "json/reader.hpp"
#include "json/record.hpp"

namespace dv {
namespace {

// Texts go to the pages as JSON strings: bytes that are not UTF-8 fail the read.
db::DbResult<std::optional<std::string_view>> text_at(const db::Row& row, int index) {
    // A SQL NULL gives an empty optional and passes through unchecked; only text that is present
    // is validated.
    auto v = row.get_opt_text_view_at(index);
    if (v && *v && !json::is_valid_utf8(**v)) {
        return std::unexpected(db::DbError::column_decode(std::string(row.column_name(index)),
                                                          "text is not valid UTF-8"));
    }
    return v;
}

// Appends the decimal form without a temporary string; 24 bytes hold the longest int64, whose text
// is 20 characters with its minus sign.
void append_int(std::string& out, std::int64_t v) {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

// Writes a comma before every element except the first, so an empty span gives "[]" and two
// records give "[a,b]".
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
// The first failure is kept, and reads no more.
template <class T>
bool failed(db::DbResult<T>& v, ColumnError& error) {
    // Success returns false so the fold goes on; on failure the DbError is moved into error and
    // true makes the caller stop.
    if (v) return false;
    error = std::move(v.error());
    return true;
}
}  // namespace

bool read_column(const db::Row& row, int index, std::int64_t& out, ColumnError& error) {
    auto v = row.get_opt_i64_at(index);
    if (failed(v, error)) return false;
    // A NULL in a required integer column reads as 0.
    out = v->value_or(0);
    return true;
}
bool read_column(const db::Row& row, int index, std::optional<std::int64_t>& out,
                 ColumnError& error) {
    auto v = row.get_opt_i64_at(index);
    if (failed(v, error)) return false;
    // Unlike the required form, a NULL here stays an empty optional.
    out = *v;
    return true;
}
bool read_column(const db::Row& row, int index, std::string& out, ColumnError& error) {
    auto v = text_at(row, index);
    if (failed(v, error)) return false;
    // NULL text becomes the empty string; assign reuses out's existing buffer when it is large
    // enough.
    out.assign(v->value_or(std::string_view()));
    return true;
}
bool read_column(const db::Row& row, int index, std::optional<std::string>& out,
                 ColumnError& error) {
    auto v = text_at(row, index);
    if (failed(v, error)) return false;
    // A NULL empties the optional, an engaged one is overwritten in place to keep its storage, and
    // an empty one is constructed from the view.
    if (!*v)
        out.reset();
    else if (out)
        out->assign(**v);
    else
        out.emplace(**v);
    return true;
}

}  // namespace detail

// Each of these builds a fresh RecordReader, so the column indexes are looked up by name on this
// one row.
db::DbResult<Concours> concours_from_row(const db::Row& row) {
    return record_from_row<Concours>(row);
}
db::DbResult<Participant> participant_from_row(const db::Row& row) {
    return record_from_row<Participant>(row);
}
db::DbResult<Partie> partie_from_row(const db::Row& row) {
    return record_from_row<Partie>(row);
}
db::DbResult<Table> table_from_row(const db::Row& row) {
    return record_from_row<Table>(row);
}
db::DbResult<Setting> setting_from_row(const db::Row& row) {
    return record_from_row<Setting>(row);
}

// Defines both to_json_text overloads for one record type: a single record through the generic
// compact writer, a span through list_text.
#define DV_RECORD_JSON(Type)                               \
    std::string to_json_text(const Type& r) {              \
        return json::to_compact_text(r);                   \
    }                                                      \
    std::string to_json_text(std::span<const Type> list) { \
        return list_text(list);                            \
    }

DV_RECORD_JSON(Concours)
DV_RECORD_JSON(Participant)
DV_RECORD_JSON(Partie)
DV_RECORD_JSON(Table)
DV_RECORD_JSON(ClassementEntry)

#undef DV_RECORD_JSON

std::string equipe_ids_to_text(std::span<const std::int64_t> ids) {
    // For ids {12, 13} this gives "[12,13]"; an empty span gives "[]".
    std::string out = "[";
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (i) out += ',';
        append_int(out, ids[i]);
    }
    out += ']';
    return out;
}

std::expected<void, json::ParseError> parse_equipe_ids(std::string_view text,
                                                       std::vector<std::int64_t>& ids) {
    // The archive's own reader of a list of integers.
    json::Reader r(text);
    // The array must read and r.end() must then hold, so text after a valid array still fails.
    if (json::Codec<std::vector<std::int64_t>>::read(r, ids) && r.end()) return {};
    // After a failed read, ids may hold part of an array; clearing it gives callers the empty side
    // they count as nobody.
    ids.clear();
    return std::unexpected(r.error());
}

}  // namespace dv
