#include "models/records.hpp"

#include <charconv>

#include "json/reader.hpp"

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

void append_opt_text(std::string& out, const std::optional<std::string>& v) {
    if (v)
        json::append_compact_string(out, *v);
    else
        out += "null";
}

void append_opt_int(std::string& out, const std::optional<std::int64_t>& v) {
    if (v)
        append_int(out, *v);
    else
        out += "null";
}

// Keys are plain ASCII identifiers: written as they are.
void key(std::string& out, std::string_view k, bool first = false) {
    if (!first) out += ',';
    out += '"';
    out += k;
    out += "\":";
}

template <class R, class W>
std::string list_text(std::span<const R> list, W write) {
    std::string out = "[";
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (i) out += ',';
        write(out, list[i]);
    }
    out += ']';
    return out;
}

}  // namespace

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

void concours_to_json(std::string& out, const Concours& c) {
    out += '{';
    key(out, "id", true);
    append_int(out, c.id);
    key(out, "nom");
    json::append_compact_string(out, c.nom);
    key(out, "lieu");
    append_opt_text(out, c.lieu);
    key(out, "date");
    json::append_compact_string(out, c.date);
    key(out, "nb_parties");
    append_int(out, c.nb_parties);
    key(out, "min_points_equipe");
    append_int(out, c.min_points_equipe);
    key(out, "donnes_par_partie");
    append_int(out, c.donnes_par_partie);
    key(out, "points_par_tour");
    append_int(out, c.points_par_tour);
    key(out, "total_points_table");
    append_int(out, c.total_points_table);
    key(out, "mode_participation");
    json::append_compact_string(out, c.mode_participation);
    key(out, "mode_tirage");
    json::append_compact_string(out, c.mode_tirage);
    key(out, "reglement");
    append_opt_text(out, c.reglement);
    key(out, "inscriptions_bloquees");
    append_int(out, c.inscriptions_bloquees);
    key(out, "created_at");
    append_opt_text(out, c.created_at);
    key(out, "updated_at");
    append_opt_text(out, c.updated_at);
    out += '}';
}

void participant_to_json(std::string& out, const Participant& p) {
    out += '{';
    key(out, "id", true);
    append_int(out, p.id);
    key(out, "numero");
    append_int(out, p.numero);
    key(out, "nom");
    append_opt_text(out, p.nom);
    key(out, "joueur1");
    append_opt_text(out, p.joueur1);
    key(out, "joueur2");
    append_opt_text(out, p.joueur2);
    key(out, "lot");
    append_opt_text(out, p.lot);
    key(out, "concours_id");
    append_int(out, p.concours_id);
    out += '}';
}

void partie_to_json(std::string& out, const Partie& p) {
    out += '{';
    key(out, "id", true);
    append_int(out, p.id);
    key(out, "concours_id");
    append_int(out, p.concours_id);
    key(out, "numero");
    append_int(out, p.numero);
    key(out, "etat");
    json::append_compact_string(out, p.etat);
    key(out, "created_at");
    append_opt_text(out, p.created_at);
    key(out, "updated_at");
    append_opt_text(out, p.updated_at);
    out += '}';
}

void table_to_json(std::string& out, const Table& t) {
    out += '{';
    key(out, "id", true);
    append_int(out, t.id);
    key(out, "concours_id");
    append_int(out, t.concours_id);
    key(out, "partie_id");
    append_int(out, t.partie_id);
    key(out, "numero");
    append_int(out, t.numero);
    key(out, "equipe_a");
    json::append_compact_string(out, t.equipe_a);
    key(out, "equipe_b");
    json::append_compact_string(out, t.equipe_b);
    key(out, "score_a");
    append_opt_int(out, t.score_a);
    key(out, "score_b");
    append_opt_int(out, t.score_b);
    key(out, "etat");
    json::append_compact_string(out, t.etat);
    out += '}';
}

void classement_entry_to_json(std::string& out, const ClassementEntry& e) {
    out += '{';
    key(out, "participant_id", true);
    append_int(out, e.participant_id);
    key(out, "numero");
    append_int(out, e.numero);
    key(out, "label");
    json::append_compact_string(out, e.label);
    key(out, "total_points");
    append_int(out, e.total_points);
    key(out, "rang");
    append_int(out, e.rang);
    key(out, "lot");
    append_opt_text(out, e.lot);
    out += '}';
}

json::Value to_json(const Concours& c) {
    return json::Object{
        {"id", c.id},
        {"nom", c.nom},
        {"lieu", c.lieu},
        {"date", c.date},
        {"nb_parties", c.nb_parties},
        {"min_points_equipe", c.min_points_equipe},
        {"donnes_par_partie", c.donnes_par_partie},
        {"points_par_tour", c.points_par_tour},
        {"total_points_table", c.total_points_table},
        {"mode_participation", c.mode_participation},
        {"mode_tirage", c.mode_tirage},
        {"reglement", c.reglement},
        {"inscriptions_bloquees", c.inscriptions_bloquees},
        {"created_at", c.created_at},
        {"updated_at", c.updated_at},
    };
}

json::Value to_json(const Participant& p) {
    return json::Object{
        {"id", p.id},           {"numero", p.numero}, {"nom", p.nom},
        {"joueur1", p.joueur1}, {"joueur2", p.joueur2}, {"lot", p.lot},
        {"concours_id", p.concours_id},
    };
}

json::Value to_json(const Partie& p) {
    return json::Object{
        {"id", p.id},     {"concours_id", p.concours_id}, {"numero", p.numero},
        {"etat", p.etat}, {"created_at", p.created_at},   {"updated_at", p.updated_at},
    };
}

json::Value to_json(const Table& t) {
    return json::Object{
        {"id", t.id},
        {"concours_id", t.concours_id},
        {"partie_id", t.partie_id},
        {"numero", t.numero},
        {"equipe_a", t.equipe_a},
        {"equipe_b", t.equipe_b},
        {"score_a", t.score_a},
        {"score_b", t.score_b},
        {"etat", t.etat},
    };
}

json::Value to_json(const ClassementEntry& e) {
    return json::Object{
        {"participant_id", e.participant_id},
        {"numero", e.numero},
        {"label", e.label},
        {"total_points", e.total_points},
        {"rang", e.rang},
        {"lot", e.lot},
    };
}

#define DV_RECORD_TEXT(Type, writer)                                  \
    std::string to_json_text(const Type& r) {                         \
        std::string out;                                              \
        writer(out, r);                                               \
        return out;                                                   \
    }                                                                 \
    std::string to_json_text(std::span<const Type> list) {            \
        return list_text(list, [](std::string& o, const Type& r) { writer(o, r); }); \
    }

DV_RECORD_TEXT(Concours, concours_to_json)
DV_RECORD_TEXT(Participant, participant_to_json)
DV_RECORD_TEXT(Partie, partie_to_json)
DV_RECORD_TEXT(Table, table_to_json)
DV_RECORD_TEXT(ClassementEntry, classement_entry_to_json)

#undef DV_RECORD_TEXT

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
