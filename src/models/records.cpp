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

// Reads fields in order and keeps the first failure; later reads are skipped.
class FieldReader {
public:
    explicit FieldReader(const db::Row& row) : row_(row) {}

    void i64(std::int64_t& out, std::string_view column) { take(out, required_i64(row_, column)); }
    void opt_i64(std::optional<std::int64_t>& out, std::string_view column) {
        if (!error_) take(out, row_.get_opt_i64(column));
    }
    void text(std::string& out, std::string_view column) {
        if (!error_) take(out, required_text(row_, column));
    }
    void opt_text(std::optional<std::string>& out, std::string_view column) {
        if (!error_) take(out, optional_text(row_, column));
    }

    template <class R>
    db::DbResult<R> finish(R&& record) {
        if (error_) return std::unexpected(std::move(*error_));
        return std::forward<R>(record);
    }

private:
    template <class T, class V>
    void take(T& out, db::DbResult<V>&& v) {
        if (error_) return;
        if (!v)
            error_ = std::move(v.error());
        else
            out = std::move(*v);
    }

    const db::Row& row_;
    std::optional<db::DbError> error_;
};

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

// The JSON forms: every key in declaration order, null for an absent value.
const json::Record<Concours>& json_record(json::Tag<Concours>) {
    static const json::Record<Concours> r{"Concours",
                                          {
                                              {"id", &Concours::id},
                                              {"nom", &Concours::nom},
                                              {"lieu", &Concours::lieu},
                                              {"date", &Concours::date},
                                              {"nb_parties", &Concours::nb_parties},
                                              {"min_points_equipe", &Concours::min_points_equipe},
                                              {"donnes_par_partie", &Concours::donnes_par_partie},
                                              {"points_par_tour", &Concours::points_par_tour},
                                              {"total_points_table", &Concours::total_points_table},
                                              {"mode_participation", &Concours::mode_participation},
                                              {"mode_tirage", &Concours::mode_tirage},
                                              {"reglement", &Concours::reglement},
                                              {"inscriptions_bloquees", &Concours::inscriptions_bloquees},
                                              {"created_at", &Concours::created_at},
                                              {"updated_at", &Concours::updated_at},
                                          }};
    return r;
}

const json::Record<Participant>& json_record(json::Tag<Participant>) {
    static const json::Record<Participant> r{"Participant",
                                             {
                                                 {"id", &Participant::id},
                                                 {"numero", &Participant::numero},
                                                 {"nom", &Participant::nom},
                                                 {"joueur1", &Participant::joueur1},
                                                 {"joueur2", &Participant::joueur2},
                                                 {"lot", &Participant::lot},
                                                 {"concours_id", &Participant::concours_id},
                                             }};
    return r;
}

const json::Record<Partie>& json_record(json::Tag<Partie>) {
    static const json::Record<Partie> r{"Partie",
                                        {
                                            {"id", &Partie::id},
                                            {"concours_id", &Partie::concours_id},
                                            {"numero", &Partie::numero},
                                            {"etat", &Partie::etat},
                                            {"created_at", &Partie::created_at},
                                            {"updated_at", &Partie::updated_at},
                                        }};
    return r;
}

const json::Record<Table>& json_record(json::Tag<Table>) {
    static const json::Record<Table> r{"Table",
                                       {
                                           {"id", &Table::id},
                                           {"concours_id", &Table::concours_id},
                                           {"partie_id", &Table::partie_id},
                                           {"numero", &Table::numero},
                                           {"equipe_a", &Table::equipe_a},
                                           {"equipe_b", &Table::equipe_b},
                                           {"score_a", &Table::score_a},
                                           {"score_b", &Table::score_b},
                                           {"etat", &Table::etat},
                                       }};
    return r;
}

const json::Record<ClassementEntry>& json_record(json::Tag<ClassementEntry>) {
    static const json::Record<ClassementEntry> r{"ClassementEntry",
                                                 {
                                                     {"participant_id", &ClassementEntry::participant_id},
                                                     {"numero", &ClassementEntry::numero},
                                                     {"label", &ClassementEntry::label},
                                                     {"total_points", &ClassementEntry::total_points},
                                                     {"rang", &ClassementEntry::rang},
                                                     {"lot", &ClassementEntry::lot},
                                                 }};
    return r;
}

db::DbResult<Concours> concours_from_row(const db::Row& row) {
    Concours c;
    FieldReader f(row);
    f.i64(c.id, "id");
    f.text(c.nom, "nom");
    f.opt_text(c.lieu, "lieu");
    f.text(c.date, "date");
    f.i64(c.nb_parties, "nb_parties");
    f.i64(c.min_points_equipe, "min_points_equipe");
    f.i64(c.donnes_par_partie, "donnes_par_partie");
    f.i64(c.points_par_tour, "points_par_tour");
    f.i64(c.total_points_table, "total_points_table");
    f.text(c.mode_participation, "mode_participation");
    f.text(c.mode_tirage, "mode_tirage");
    f.opt_text(c.reglement, "reglement");
    f.i64(c.inscriptions_bloquees, "inscriptions_bloquees");
    f.opt_text(c.created_at, "created_at");
    f.opt_text(c.updated_at, "updated_at");
    return f.finish(std::move(c));
}

db::DbResult<Participant> participant_from_row(const db::Row& row) {
    Participant p;
    FieldReader f(row);
    f.i64(p.id, "id");
    f.i64(p.numero, "numero");
    f.opt_text(p.nom, "nom");
    f.opt_text(p.joueur1, "joueur1");
    f.opt_text(p.joueur2, "joueur2");
    f.opt_text(p.lot, "lot");
    f.i64(p.concours_id, "concours_id");
    return f.finish(std::move(p));
}

db::DbResult<Partie> partie_from_row(const db::Row& row) {
    Partie p;
    FieldReader f(row);
    f.i64(p.id, "id");
    f.i64(p.concours_id, "concours_id");
    f.i64(p.numero, "numero");
    f.text(p.etat, "etat");
    f.opt_text(p.created_at, "created_at");
    f.opt_text(p.updated_at, "updated_at");
    return f.finish(std::move(p));
}

db::DbResult<Table> table_from_row(const db::Row& row) {
    Table t;
    FieldReader f(row);
    f.i64(t.id, "id");
    f.i64(t.concours_id, "concours_id");
    f.i64(t.partie_id, "partie_id");
    f.i64(t.numero, "numero");
    f.text(t.equipe_a, "equipe_a");
    f.text(t.equipe_b, "equipe_b");
    f.opt_i64(t.score_a, "score_a");
    f.opt_i64(t.score_b, "score_b");
    f.text(t.etat, "etat");
    return f.finish(std::move(t));
}

db::DbResult<Setting> setting_from_row(const db::Row& row) {
    Setting s;
    FieldReader f(row);
    f.i64(s.id, "id");
    f.text(s.code, "code");
    f.text(s.value, "value");
    f.opt_text(s.type, "type");
    f.opt_text(s.updated_at, "updated_at");
    return f.finish(std::move(s));
}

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
