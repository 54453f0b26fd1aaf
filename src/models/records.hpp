#pragma once
// The records shared by the services and handed to the pages: their row
// readers (columns looked up by name) and their JSON forms (compact, keys in
// field order, null for an absent value).

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "db/connection.hpp"
#include "db/error.hpp"
#include "json/json.hpp"
#include "json/record.hpp"
#include "models/fields.hpp"

namespace dv {

// Round states.
struct PartieEtat {
    static constexpr std::string_view pending = "pending";    // created, not drawn
    static constexpr std::string_view active = "active";      // drawn
    static constexpr std::string_view finished = "finished";  // validated
};

// Table states (decided by the score entry).
struct TableEtat {
    static constexpr std::string_view pending = "pending";
    static constexpr std::string_view waiting = "waiting";
    static constexpr std::string_view error_minimum = "error_minimum";
    static constexpr std::string_view error_sum = "error_sum";
    static constexpr std::string_view finished = "finished";
};

struct ModeParticipation {
    static constexpr std::string_view equipes = "equipes";        // teams of two
    static constexpr std::string_view individuel = "individuel";  // single players
};

struct ModeTirage {
    static constexpr std::string_view classement = "classement";  // later rounds by ranking
    static constexpr std::string_view aleatoire = "aleatoire";    // every round at random
};

struct Concours {
    std::int64_t id = 0;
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
    std::optional<std::string> created_at;
    std::optional<std::string> updated_at;
    friend bool operator==(const Concours&, const Concours&) = default;
};
constexpr auto record_fields(json::Tag<Concours>) {
    return fields(
        "Concours", field("id", &Concours::id), field("nom", &Concours::nom),
        field("lieu", &Concours::lieu), field("date", &Concours::date),
        field("nb_parties", &Concours::nb_parties),
        field("min_points_equipe", &Concours::min_points_equipe),
        field("donnes_par_partie", &Concours::donnes_par_partie),
        field("points_par_tour", &Concours::points_par_tour),
        field("total_points_table", &Concours::total_points_table),
        field("mode_participation", &Concours::mode_participation),
        field("mode_tirage", &Concours::mode_tirage), field("reglement", &Concours::reglement),
        field("inscriptions_bloquees", &Concours::inscriptions_bloquees),
        field("created_at", &Concours::created_at), field("updated_at", &Concours::updated_at));
}

struct Participant {
    std::int64_t id = 0;
    std::int64_t numero = 0;
    std::optional<std::string> nom;
    std::optional<std::string> joueur1;
    std::optional<std::string> joueur2;
    std::optional<std::string> lot;
    std::int64_t concours_id = 0;
    friend bool operator==(const Participant&, const Participant&) = default;
};
constexpr auto record_fields(json::Tag<Participant>) {
    return fields("Participant", field("id", &Participant::id),
                  field("numero", &Participant::numero), field("nom", &Participant::nom),
                  field("joueur1", &Participant::joueur1), field("joueur2", &Participant::joueur2),
                  field("lot", &Participant::lot), field("concours_id", &Participant::concours_id));
}

struct Partie {
    std::int64_t id = 0;
    std::int64_t concours_id = 0;
    std::int64_t numero = 0;
    std::string etat;
    std::optional<std::string> created_at;
    std::optional<std::string> updated_at;
    friend bool operator==(const Partie&, const Partie&) = default;
};
constexpr auto record_fields(json::Tag<Partie>) {
    return fields("Partie", field("id", &Partie::id), field("concours_id", &Partie::concours_id),
                  field("numero", &Partie::numero), field("etat", &Partie::etat),
                  field("created_at", &Partie::created_at),
                  field("updated_at", &Partie::updated_at));
}

struct Table {
    std::int64_t id = 0;
    std::int64_t concours_id = 0;
    std::int64_t partie_id = 0;
    std::int64_t numero = 0;
    std::string equipe_a;  // EquipeIds text
    std::string equipe_b;  // EquipeIds text
    std::optional<std::int64_t> score_a;
    std::optional<std::int64_t> score_b;
    std::string etat;
    friend bool operator==(const Table&, const Table&) = default;
};
constexpr auto record_fields(json::Tag<Table>) {
    return fields("Table", field("id", &Table::id), field("concours_id", &Table::concours_id),
                  field("partie_id", &Table::partie_id), field("numero", &Table::numero),
                  field("equipe_a", &Table::equipe_a), field("equipe_b", &Table::equipe_b),
                  field("score_a", &Table::score_a), field("score_b", &Table::score_b),
                  field("etat", &Table::etat));
}

// One line of a ranking; computed, never stored.
struct ClassementEntry {
    std::int64_t participant_id = 0;
    std::int64_t numero = 0;
    std::string label;
    std::int64_t total_points = 0;
    std::int64_t rang = 0;
    std::optional<std::string> lot;
    friend bool operator==(const ClassementEntry&, const ClassementEntry&) = default;
};
constexpr auto record_fields(json::Tag<ClassementEntry>) {
    return fields("ClassementEntry", field("participant_id", &ClassementEntry::participant_id),
                  field("numero", &ClassementEntry::numero),
                  field("label", &ClassementEntry::label),
                  field("total_points", &ClassementEntry::total_points),
                  field("rang", &ClassementEntry::rang), field("lot", &ClassementEntry::lot));
}

// One row of the settings table (the service reads only `value` by `code`).
struct Setting {
    std::int64_t id = 0;
    std::string code;
    std::string value;
    std::optional<std::string> type;
    std::optional<std::string> updated_at;
    friend bool operator==(const Setting&, const Setting&) = default;
};
constexpr auto record_fields(json::Tag<Setting>) {
    return fields("Setting", field("id", &Setting::id), field("code", &Setting::code),
                  field("value", &Setting::value), field("type", &Setting::type),
                  field("updated_at", &Setting::updated_at));
}

namespace detail {
// One column into one field, at the column's index. False, with the error, when
// the value cannot be read.
using ColumnError = std::optional<db::DbError>;
bool read_column(const db::Row& row, int index, std::int64_t& out, ColumnError& error);
bool read_column(const db::Row& row, int index, std::optional<std::int64_t>& out,
                 ColumnError& error);
bool read_column(const db::Row& row, int index, std::string& out, ColumnError& error);
bool read_column(const db::Row& row, int index, std::optional<std::string>& out,
                 ColumnError& error);
}  // namespace detail

// Reads the rows of one run of a statement into records. Every field is looked
// up by its column name, in table order, on the first row, and read at the same
// index from every later row (extra columns are ignored, order does not
// matter). A NULL in a required column reads as 0 or as empty text; a missing
// column or a value of another kind fails, naming the column, and the first
// failing field ends the read. Reading into a record that already holds texts
// reuses their storage.
template <HasFieldTable T>
class RecordReader {
  public:
    db::DbResult<void> read(const db::Row& row, T& out) {
        detail::ColumnError error;
        std::size_t field = 0;
        std::apply(
            [&](const auto&... d) {
                (read_field(row, field++, d.name, out.*(d.member), error) && ...);
            },
            fields_of<T>.defs);
        if (error) return std::unexpected(std::move(*error));
        return {};
    }

  private:
    template <class M>
    bool read_field(const db::Row& row, std::size_t field, std::string_view name, M& out,
                    detail::ColumnError& error) {
        if (field == found_) {
            auto at = row.column_index(name);
            if (!at) {
                error = std::move(at.error());
                return false;
            }
            at_[field] = *at;
            ++found_;
        }
        return detail::read_column(row, at_[field], out, error);
    }

    std::array<int, std::tuple_size_v<decltype(fields_of<T>.defs)>> at_{};
    std::size_t found_ = 0;  // fields whose column index is known
};

// One row into one record (the row readers below).
template <HasFieldTable T>
db::DbResult<T> record_from_row(const db::Row& row) {
    T out{};
    if (auto read = RecordReader<T>().read(row, out); !read)
        return std::unexpected(std::move(read.error()));
    return out;
}

// Every row of `sql` run with `args`, in order; each record is read in place
// at the end of the list.
template <HasFieldTable T, class... A>
db::DbResult<std::vector<T>> read_records(db::Connection& conn, std::string_view sql,
                                          const A&... args) {
    std::vector<T> list;
    RecordReader<T> reader;
    auto done = conn.query(
        sql, args..., [&](const db::Row& row) { return reader.read(row, list.emplace_back()); });
    if (!done) return std::unexpected(std::move(done.error()));
    return list;
}

db::DbResult<Concours> concours_from_row(const db::Row& row);
db::DbResult<Participant> participant_from_row(const db::Row& row);
db::DbResult<Partie> partie_from_row(const db::Row& row);
db::DbResult<Table> table_from_row(const db::Row& row);
db::DbResult<Setting> setting_from_row(const db::Row& row);

// Compact text of one record, or of a list as a JSON array (empty list: "[]").
std::string to_json_text(const Concours& c);
std::string to_json_text(const Participant& p);
std::string to_json_text(const Partie& p);
std::string to_json_text(const Table& t);
std::string to_json_text(const ClassementEntry& e);
std::string to_json_text(std::span<const Concours> list);
std::string to_json_text(std::span<const Participant> list);
std::string to_json_text(std::span<const Partie> list);
std::string to_json_text(std::span<const Table> list);
std::string to_json_text(std::span<const ClassementEntry> list);

// EquipeIds: the text of one table side, a compact JSON array of participant
// ids, e.g. "[12,13]".
std::string equipe_ids_to_text(std::span<const std::int64_t> ids);
// The one reader of side texts: one whole JSON array of signed 64-bit integers,
// JSON whitespace allowed around the tokens, read by the JSON reader into `ids`,
// which is cleared first so that a caller reading thousands of sides reuses one
// buffer. Any other text gives the reader's error and leaves `ids` empty: the draw
// and the ranking count such a side as nobody, the archive export refuses it.
std::expected<void, json::ParseError> parse_equipe_ids(std::string_view text,
                                                       std::vector<std::int64_t>& ids);

}  // namespace dv
