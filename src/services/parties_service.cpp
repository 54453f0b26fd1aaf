/*
 * Manages a tournament's rounds, their points and the draw of their tables. create_parties adds
 * any missing rounds 1..n, and the getters read rounds by tournament, number or id. The ranking
 * credits each side's score to every participant id listed on that side, then sorts the totals and
 * gives tied totals a shared rank. effectuer_tirage reads the round and its tournament, then
 * inside an immediate transaction checks that no tables exist yet, orders the candidates by
 * earlier points or shuffles them, forms the tables, inserts them and marks the round active.
 */
#include "services/parties_service.hpp"

#include "services/concours_service.hpp"
#include "services/participants_service.hpp"
#include "services/tables_service.hpp"
#include "services/with_connection.hpp"

#include <algorithm>
#include <array>
#include <utility>

namespace dv {

namespace {

// Reads each row of a table query into one record and hands it on, so that the
// ranking can add up a large tournament without holding every table.
template <class OnTable>
Result<void> for_each_table(db::Connection& conn, std::string_view sql, std::int64_t concours_id,
                            std::int64_t partie_numero, OnTable&& on_table) {
    // One reader and one Table are reused for every row, and on_table gets a reference to that
    // same Table, so a callback must copy any value it keeps, because the next row overwrites it.
    RecordReader<Table> reader;
    Table t;
    auto done =
        conn.query(sql, concours_id, partie_numero, [&](const db::Row& row) -> db::DbResult<void> {
            auto read = reader.read(row, t);
            // A row that fails to read is not handed on, and its error ends the query.
            if (read) on_table(t);
            return read;
        });
    if (!done) return db_failure(std::move(done.error()));
    return {};
}

// Up to and including partie_numero; the query used for the draw uses a strict less-than.
constexpr std::string_view kTablesUpToSql =
    "SELECT t.* FROM tables t JOIN parties p ON p.id = t.partie_id "
    "WHERE p.concours_id = ? AND p.numero <= ? ORDER BY p.numero ASC";
constexpr std::string_view kTablesBeforeSql =
    "SELECT t.* FROM tables t JOIN parties p ON p.id = t.partie_id "
    "WHERE p.concours_id = ? AND p.numero < ? ORDER BY p.numero ASC";

// One generator per thread, seeded once from eight random_device words mixed through seed_seq;
// later calls on the thread reuse it without reseeding.
std::mt19937_64& draw_generator() {
    thread_local std::mt19937_64 rng = [] {
        std::random_device device;
        std::array<std::uint32_t, 8> seed{};
        for (auto& s : seed) s = device();
        std::seed_seq seq(seed.begin(), seed.end());
        return std::mt19937_64(seq);
    }();
    return rng;
}

}  // namespace

// ---- rounds

Result<void> create_parties(const db::DbPool& pool, std::int64_t concours_id,
                            std::int64_t nb_parties) {
    // A count of zero or less succeeds without opening a transaction.
    if (nb_parties < 1) return {};
    // One transaction that takes the write lock before it looks: the rounds are all
    // there or none is, and a second call, from this program or another one on the
    // same file, waits for the first and then finds every number taken.
    return with_transaction(
        pool, db::TxMode::Immediate, [&](db::Connection& conn) -> db::DbResult<void> {
            for (std::int64_t numero = 1; numero <= nb_parties; ++numero) {
                // Only rounds that are missing get inserted; with rounds 1 to 3 present and
                // nb_parties 5, only rounds 4 and 5 are added, each with state pending.
                auto done = conn.execute(
                    "INSERT INTO parties (concours_id, numero, etat) SELECT ?, ?, 'pending' "
                    "WHERE NOT EXISTS (SELECT 1 FROM parties WHERE concours_id = ? AND numero = ?)",
                    concours_id, numero, concours_id, numero);
                if (!done) return std::unexpected(std::move(done.error()));
                // Stops before the increment when nb_parties is INT64_MAX, where ++numero would
                // overflow.
                if (numero == INT64_MAX) break;
            }
            return {};
        });
}

Result<std::vector<Partie>> get_parties_by_concours(db::Connection& conn,
                                                    std::int64_t concours_id) {
    return as_result(read_records<Partie>(
        conn, "SELECT * FROM parties WHERE concours_id = ? ORDER BY numero ASC", concours_id));
}

Result<std::vector<Partie>> get_parties_by_concours(const db::DbPool& pool,
                                                    std::int64_t concours_id) {
    return with_connection(
        pool, [&](db::Connection& conn) { return get_parties_by_concours(conn, concours_id); });
}

Result<Partie> get_partie_by_numero(const db::DbPool& pool, std::int64_t concours_id,
                                    std::int64_t numero) {
    return with_connection(pool, [&](db::Connection& conn) {
        return conn.query_one(
            "SELECT * FROM parties WHERE concours_id = ? AND numero = ? ORDER BY numero ASC",
            concours_id, numero, [](const db::Row& row) { return partie_from_row(row); });
    });
}

Result<Partie> get_partie_by_id(db::Connection& conn, std::int64_t id) {
    return as_result(conn.query_one("SELECT * FROM parties WHERE id = ?", id,
                                    [](const db::Row& row) { return partie_from_row(row); }));
}

Result<Partie> get_partie_by_id(const db::DbPool& pool, std::int64_t id) {
    return with_connection(pool, [&](db::Connection& conn) { return get_partie_by_id(conn, id); });
}

Result<void> set_etat_partie(db::Connection& conn, std::int64_t partie_id, std::string_view etat) {
    return as_result(
        without_count(conn.execute("UPDATE parties SET etat = ? WHERE id = ?", etat, partie_id)));
}

Result<void> set_etat_partie(const db::DbPool& pool, std::int64_t partie_id,
                             std::string_view etat) {
    return with_connection(
        pool, [&](db::Connection& conn) { return set_etat_partie(conn, partie_id, etat); });
}

Result<bool> can_finalize_partie(const db::DbPool& pool, std::int64_t partie_id) {
    auto n = with_connection(pool, [&](db::Connection& conn) {
        // A table whose etat is NULL is not counted either, as NULL != 'finished' is not true in
        // SQL.
        return conn.query_one(
            "SELECT COUNT(*) AS n FROM tables WHERE partie_id = ? AND etat != 'finished'",
            partie_id, [](const db::Row& row) { return row.get_i64("n"); });
    });
    if (!n) return std::unexpected(std::move(n.error()));
    // A round with no tables at all also gives true.
    return *n == 0;
}

Result<std::int64_t> insert_partie(db::Connection& conn, std::int64_t concours_id,
                                   std::int64_t numero, std::string_view etat) {
    auto done = conn.execute("INSERT INTO parties (concours_id, numero, etat) VALUES (?, ?, ?)",
                             concours_id, numero, etat);
    if (!done) return db_failure(std::move(done.error()));
    // The id of the row this connection just inserted.
    return conn.last_insert_rowid();
}

// ---- points and ranking

namespace {

void credit_table(PointsMap& points, const Table& t) {
    // Kept per thread and refilled by parse_equipe_ids for each side, so crediting many tables
    // reuses one buffer.
    thread_local std::vector<std::int64_t> ids;
    auto credit = [&points](std::string_view side, std::int64_t score) {
        // A side that does not read credits nobody: the reader leaves it empty.
        (void)parse_equipe_ids(side, ids);
        for (std::int64_t id : ids) {
            auto& total = points[id];
            // Wraps around rather than overflowing.
            total = static_cast<std::int64_t>(static_cast<std::uint64_t>(total) +
                                              static_cast<std::uint64_t>(score));
        }
    };
    // A side without a score credits nobody, so a participant never credited has no entry and is
    // left out of the ranking.
    if (t.score_a) credit(t.equipe_a, *t.score_a);
    if (t.score_b) credit(t.equipe_b, *t.score_b);
}

}  // namespace

PointsMap points_by_participant(std::span<const Table> tables) {
    PointsMap points;
    for (const Table& t : tables) credit_table(points, t);
    return points;
}

Result<std::vector<Table>> get_tables_before_partie(db::Connection& conn, std::int64_t concours_id,
                                                    std::int64_t partie_numero) {
    return as_result(read_records<Table>(conn, kTablesBeforeSql, concours_id, partie_numero));
}

std::vector<ClassementEntry> build_classement(const PointsMap& points,
                                              const ParticipantIndex& participants) {
    std::vector<ClassementEntry> entries;
    entries.reserve(points.size());
    for (const auto& [id, total] : points) {
        auto it = participants.find(id);
        // An id found on a table but not among the tournament's participants is skipped.
        if (it == participants.end()) continue;
        const Participant& p = it->second;
        // The rank is 0 here; the loop after the sort sets it.
        entries.push_back(ClassementEntry{id, p.numero, participant_label(p), total, 0, p.lot});
    }
    // Ties ordered by numero so that the ranking reads the same at every call.
    std::sort(entries.begin(), entries.end(),
              [](const ClassementEntry& a, const ClassementEntry& b) {
                  // Higher points first, then lower numero, then lower id, so two entries never
                  // compare equal.
                  if (a.total_points != b.total_points) return a.total_points > b.total_points;
                  if (a.numero != b.numero) return a.numero < b.numero;
                  return a.participant_id < b.participant_id;
              });
    // Tied totals share the rank of the first of them, and the next total takes its position:
    // totals 10, 10 and 7 give ranks 1, 1 and 3.
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (i > 0 && entries[i].total_points == entries[i - 1].total_points) {
            entries[i].rang = entries[i - 1].rang;
        } else {
            entries[i].rang = static_cast<std::int64_t>(i) + 1;
        }
    }
    return entries;
}

Result<std::vector<ClassementEntry>> get_classement_partie(const db::DbPool& pool,
                                                           std::int64_t concours_id,
                                                           std::int64_t partie_numero) {
    return with_connection(pool, [&](db::Connection& conn) -> Result<std::vector<ClassementEntry>> {
        auto participants = get_participants_by_concours(conn, concours_id);
        if (!participants) return std::unexpected(std::move(participants.error()));
        ParticipantIndex index;
        index.reserve(participants->size());
        // Each participant is moved into the index by its id; the vector's elements are not used
        // afterwards.
        for (Participant& p : *participants) {
            const std::int64_t id = p.id;
            index.emplace(id, std::move(p));
        }
        // points_by_participant over the tables of rounds 1..partie_numero, one row at a time.
        PointsMap points;
        // Adds up the same totals as points_by_participant without holding every table in memory.
        auto read = for_each_table(conn, kTablesUpToSql, concours_id, partie_numero,
                                   [&points](const Table& t) { credit_table(points, t); });
        if (!read) return std::unexpected(std::move(read.error()));
        return build_classement(points, index);
    });
}

// ---- the draw

void order_by_points(std::vector<std::int64_t>& candidates, const PointsMap& points) {
    // A candidate with no credited points counts as 0.
    auto points_of = [&points](std::int64_t id) -> std::int64_t {
        auto it = points.find(id);
        return it == points.end() ? 0 : it->second;
    };
    // Stable, so equal points keep their incoming order, which is numero ascending from the id
    // queries.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [&](std::int64_t a, std::int64_t b) { return points_of(a) > points_of(b); });
}

void shuffle_candidates(std::vector<std::int64_t>& candidates, std::mt19937_64& rng) {
    // Fisher-Yates, from the back.
    for (std::size_t i = candidates.size(); i > 1; --i) {
        // i runs from the size down to 2, and each step swaps slot i - 1 with a uniformly picked
        // slot from 0 to i - 1.
        std::uniform_int_distribution<std::size_t> pick(0, i - 1);
        std::swap(candidates[i - 1], candidates[pick(rng)]);
    }
}

std::vector<TableInsert> form_tables(std::span<const std::int64_t> ordered, bool equipes) {
    // Teams sit one per side, two per table; single players sit two per side, four per table.
    const std::size_t per_table = equipes ? 2 : 4;
    const std::size_t per_side = per_table / 2;
    std::vector<TableInsert> tables;
    // Candidates left over after the last full table get no table: 7 teams give 3 tables and the
    // seventh team sits out.
    tables.reserve(ordered.size() / per_table);
    for (std::size_t start = 0; start + per_table <= ordered.size(); start += per_table) {
        TableInsert t;
        // Tables are numbered from 1 in the order they are formed.
        t.numero = static_cast<std::int64_t>(tables.size()) + 1;
        t.equipe_a = equipe_ids_to_text(ordered.subspan(start, per_side));
        t.equipe_b = equipe_ids_to_text(ordered.subspan(start + per_side, per_side));
        tables.push_back(std::move(t));
    }
    return tables;
}

Result<void> effectuer_tirage(const db::DbPool& pool, std::int64_t partie_id) {
    return with_connection(pool, [&](db::Connection& c) -> Result<void> {
        // The round and its tournament are read before the transaction opens.
        auto partie = get_partie_by_id(c, partie_id);
        if (!partie) return std::unexpected(std::move(partie.error()));
        auto concours = get_concours_by_id(c, partie->concours_id);
        if (!concours) return std::unexpected(std::move(concours.error()));
        // The write lock from the check for existing tables on: two draws of one round
        // cannot both pass it.
        return in_transaction(c, db::TxMode::Immediate, [&](db::Connection&) -> Result<void> {
            auto existing = get_tables_by_partie(c, partie_id);
            if (!existing) return std::unexpected(std::move(existing.error()));
            // A round that already has any table is refused, so a draw is never repeated over
            // existing tables.
            if (!existing->empty()) return std::unexpected(AppError::tirage_deja_effectue());

            const bool equipes = concours->mode_participation == ModeParticipation::equipes;
            auto candidates = equipes ? get_team_ids_by_concours(c, concours->id)
                                      : get_player_ids_by_concours(c, concours->id);
            if (!candidates) return std::unexpected(std::move(candidates.error()));

            // Round 1, or a tournament in any mode other than classement, is shuffled instead.
            if (concours->mode_tirage == ModeTirage::classement && partie->numero != 1) {
                // Only rounds numbered below this one count toward the ordering points.
                auto earlier = get_tables_before_partie(c, concours->id, partie->numero);
                if (!earlier) return std::unexpected(std::move(earlier.error()));
                order_by_points(*candidates, points_by_participant(*earlier));
            } else {
                shuffle_candidates(*candidates, draw_generator());
            }

            const std::vector<TableInsert> tables = form_tables(*candidates, equipes);
            // Too few candidates for one table, such as 3 single players, is an error and nothing
            // is written.
            if (tables.empty()) return std::unexpected(AppError::aucune_table_generee());

            // A failed insert returns before the round's state changes.
            if (auto r = insert_tables(c, concours->id, partie_id, tables); !r) return r;
            return set_etat_partie(c, partie_id, PartieEtat::active);
        });
    });
}

}  // namespace dv
