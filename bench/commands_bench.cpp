// Costs of the heaviest commands against the bare SQLite work they stand on:
//   ranking of 400 teams over 8 rounds (1600 tables)   target: <= 2x the bare ranking
//   ranking-order draw of 400 teams (200 tables)       target: <= 2x the bare draw
//   the router's own cost on count_concours            target: < 50 us a call over the SQL
// The bare versions (bench/bare.hpp) run the command's own statements, read
// every column they select with the row readers' checks and the table sides
// as strictly: the ranking writes the same answer, byte for byte, and the draw
// stores the same tables (both checked before timing).
// Each ratio is measured in interleaved repetitions (--repetitions=N, 15 by
// default) and printed as min / median / max; the Google Benchmark runs before
// it give the parts of each cost.
// Run: build with -DDV_BUILD_BENCH=ON, then ./bench/commands_bench
// (--smoke: tiny data, each benchmark once).

#include "bare.hpp"
#include "commands/concours.hpp"
#include "commands/parties.hpp"
#include "commands/router.hpp"
#include "db/migrate.hpp"
#include "db/pool.hpp"
#include "json/json.hpp"
#include "runtime/task_runtime.hpp"
#include "services/parties_service.hpp"
#include "services/tables_service.hpp"
#include "support.hpp"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

int teams() {
    return bench::size(400, 8);
}
constexpr int kRounds = 8;

struct Fixture {
    std::filesystem::path dir;
    std::string file;
    std::shared_ptr<dv::db::DbPool> pool;
    std::int64_t concours = 0;
    std::int64_t draw_round = 0;  // round 2 of a second tournament, drawn again and again

    Fixture() {
        dir = std::filesystem::temp_directory_path() /
              ("dv-commands-bench-" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        file = (dir / "belote.db").string();
        { std::ofstream(file, std::ios::binary); }
        pool = std::make_shared<dv::db::DbPool>(dv::db::DbPool::open(file).value());
        if (!dv::db::run_migrations(*pool)) std::abort();
        auto conn = pool->acquire().value();
        auto tx = conn->begin().value();
        std::mt19937_64 rng(42);
        std::uniform_int_distribution<int> score(0, 1944);
        auto add_tournament = [&](int rounds_with_tables) {
            (void)conn->execute(
                "INSERT INTO concours (nom, date, nb_parties, min_points_equipe, "
                "donnes_par_partie, "
                "points_par_tour, total_points_table, mode_participation, mode_tirage) VALUES "
                "('Bench', '2025-01-01', 8, 500, 12, 162, 1944, 'equipes', 'classement')");
            const std::int64_t c = conn->last_insert_rowid();
            std::vector<std::int64_t> ids;
            for (int n = 1; n <= teams(); ++n) {
                // Names that need escaping, and a prize now and then, as a real ranking has.
                (void)conn->execute(
                    "INSERT INTO participants (numero, joueur1, joueur2, lot, concours_id) "
                    "VALUES (?, ?, ?, ?, ?)",
                    n, "Joueur \"" + std::to_string(n) + "\"", "Équipière " + std::to_string(n),
                    n % 10 ? std::nullopt : std::optional<std::string>("Jambon"), c);
                ids.push_back(conn->last_insert_rowid());
            }
            std::vector<std::int64_t> rounds;
            for (int r = 1; r <= kRounds; ++r) {
                (void)conn->execute("INSERT INTO parties (concours_id, numero) VALUES (?, ?)", c,
                                    r);
                rounds.push_back(conn->last_insert_rowid());
            }
            for (int r = 0; r < rounds_with_tables; ++r) {
                std::shuffle(ids.begin(), ids.end(), rng);
                for (int t = 0; t < teams() / 2; ++t) {
                    const int a = score(rng);
                    (void)conn->execute(
                        "INSERT INTO tables (concours_id, partie_id, numero, equipe_a, equipe_b, "
                        "score_a, "
                        "score_b, etat) VALUES (?, ?, ?, ?, ?, ?, ?, 'finished')",
                        c, rounds[static_cast<std::size_t>(r)], t + 1,
                        "[" + std::to_string(ids[2 * t]) + "]",
                        "[" + std::to_string(ids[2 * t + 1]) + "]", a, 1944 - a);
                }
            }
            return std::make_pair(c, rounds);
        };
        concours = add_tournament(kRounds).first;
        draw_round = add_tournament(1).second[1];
        (void)tx.commit();
    }
    ~Fixture() { std::filesystem::remove_all(dir); }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

// Routes one command and polls for its answer, so that the figure is the
// router's and the worker's, not the cost of waking a sleeping caller (the
// desktop's main loop has its own).
std::string routed(const dv::CommandContext& ctx, std::string_view name, std::string args) {
    std::atomic<bool> done{false};
    std::string answer;
    dv::route_command(ctx, name, std::move(args), [&](bool, std::string json) {
        answer = std::move(json);
        done.store(true, std::memory_order_release);
    });
    while (!done.load(std::memory_order_acquire)) {
    }
    return answer;
}

// Same, sleeping until the answer comes: for the long commands, where a
// spinning caller would only take a processor from the worker.
std::string routed_blocking(const dv::CommandContext& ctx, std::string_view name,
                            std::string args) {
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    std::string answer;
    dv::route_command(ctx, name, std::move(args), [&](bool, std::string json) {
        std::lock_guard lock(m);
        answer = std::move(json);
        done = true;
        cv.notify_one();
    });
    std::unique_lock lock(m);
    cv.wait(lock, [&] { return done; });
    return answer;
}

constexpr const char* kTablesUpToSql =
    "SELECT t.* FROM tables t JOIN parties p ON p.id = t.partie_id "
    "WHERE p.concours_id = ? AND p.numero <= ? ORDER BY p.numero ASC";
constexpr const char* kTablesBeforeSql =
    "SELECT t.* FROM tables t JOIN parties p ON p.id = t.partie_id "
    "WHERE p.concours_id = ? AND p.numero < ? ORDER BY p.numero ASC";
constexpr std::initializer_list<const char*> kTableColumns = {"id",      "concours_id", "partie_id",
                                                              "numero",  "equipe_a",    "equipe_b",
                                                              "score_a", "score_b",     "etat"};

// One row of `tables`, every column read, as the program reads a Table.
struct TableRow {
    std::int64_t id, concours_id, partie_id, numero;
    std::string equipe_a, equipe_b;
    std::optional<std::int64_t> score_a, score_b;
    std::string etat;
};

TableRow read_table(bench::BareQuery& q) {
    return {q.integer(0), q.integer(1),     q.integer(2),     q.integer(3), q.text(4),
            q.text(5),    q.opt_integer(6), q.opt_integer(7), q.text(8)};
}

// Each id of a side with a score gets the score (wrapping on overflow).
void credit(std::unordered_map<std::int64_t, std::int64_t>& points, const TableRow& t) {
    thread_local std::vector<std::int64_t> ids;
    auto side = [&](const std::string& text, std::optional<std::int64_t> score) {
        if (!score) return;
        bench::read_side(text, ids);
        for (std::int64_t id : ids) {
            auto& total = points[id];
            total = static_cast<std::int64_t>(static_cast<std::uint64_t>(total) +
                                              static_cast<std::uint64_t>(*score));
        }
    };
    side(t.equipe_a, t.score_a);
    side(t.equipe_b, t.score_b);
}

// ---- ranking

void BM_ClassementCommand(benchmark::State& state) {
    auto& f = fixture();
    dv::CommandContext ctx{f.pool, nullptr};
    const std::string args =
        "{\"concoursId\":" + std::to_string(f.concours) + ",\"partieNumero\":8}";
    for (auto _ : state)
        benchmark::DoNotOptimize(routed_blocking(ctx, "get_classement_partie", args));
}

void BM_ClassementService(benchmark::State& state) {
    auto& f = fixture();
    for (auto _ : state)
        benchmark::DoNotOptimize(dv::get_classement_partie(*f.pool, f.concours, 8));
}

void BM_ClassementCommandDirect(benchmark::State& state) {
    auto& f = fixture();
    dv::CommandContext ctx{f.pool, nullptr};
    auto args =
        dv::json::parse("{\"concoursId\":" + std::to_string(f.concours) + ",\"partieNumero\":8}")
            .value();
    for (auto _ : state) {
        auto read = dv::read_command_args<dv::ClassementPartieArgs>("get_classement_partie", args);
        benchmark::DoNotOptimize(dv::get_classement_partie_command(ctx, read.value()));
    }
}

// The same 1600 tables as the draw by ranking reads them for a ninth round: the earlier
// rounds' tables, then the points of each participant.
void BM_DrawEarlierRoundsPoints(benchmark::State& state) {
    auto& f = fixture();
    auto conn = f.pool->acquire();
    if (!conn) std::abort();
    for (auto _ : state) {
        auto earlier = dv::get_tables_before_partie(conn->connection(), f.concours, kRounds + 1);
        if (!earlier) std::abort();
        benchmark::DoNotOptimize(dv::points_by_participant(*earlier));
    }
}

// The ranking written straight on SQLite: the command's two queries, every
// column they select read into plain rows with the readers' checks, the sides
// read as strictly, the same totals, order and ties, and the same answer text.
class BareRanking {
  public:
    explicit BareRanking(const std::string& file)
        : db_(file),
          people_(db_, "SELECT * FROM participants WHERE concours_id = ? ORDER BY numero ASC",
                  {"id", "numero", "nom", "joueur1", "joueur2", "lot", "concours_id"}),
          tables_(db_, kTablesUpToSql, kTableColumns) {}

    std::string answer(std::int64_t concours, std::int64_t numero) {
        std::unordered_map<std::int64_t, Person> people;
        people_.start(concours);
        while (people_.next()) {
            Person p{people_.integer(0),  people_.integer(1),  people_.opt_text(2),
                     people_.opt_text(3), people_.opt_text(4), people_.opt_text(5),
                     people_.integer(6)};
            const std::int64_t id = p.id;
            people.emplace(id, std::move(p));
        }
        if (!people_.ok()) std::abort();

        std::unordered_map<std::int64_t, std::int64_t> points;
        tables_.start(concours, numero);
        while (tables_.next()) credit(points, read_table(tables_));
        if (!tables_.ok()) std::abort();

        std::vector<Line> lines;
        lines.reserve(points.size());
        for (const auto& [id, total] : points) {
            auto it = people.find(id);
            if (it == people.end()) continue;
            const Person& p = it->second;
            std::string label =
                p.nom ? *p.nom : p.joueur1.value_or("") + " & " + p.joueur2.value_or("");
            lines.push_back({id, p.numero, std::move(label), total, 0, p.lot});
        }
        std::sort(lines.begin(), lines.end(), [](const Line& a, const Line& b) {
            if (a.total != b.total) return a.total > b.total;
            if (a.numero != b.numero) return a.numero < b.numero;
            return a.id < b.id;
        });
        std::string out = "[";
        for (std::size_t i = 0; i < lines.size(); ++i) {
            Line& l = lines[i];
            l.rang = i > 0 && l.total == lines[i - 1].total ? lines[i - 1].rang
                                                            : static_cast<std::int64_t>(i) + 1;
            if (i) out += ',';
            out += "{\"participant_id\":" + std::to_string(l.id) +
                   ",\"numero\":" + std::to_string(l.numero) + ",\"label\":";
            dv::json::append_compact_string(out, l.label);
            out += ",\"total_points\":" + std::to_string(l.total) +
                   ",\"rang\":" + std::to_string(l.rang) + ",\"lot\":";
            if (l.lot)
                dv::json::append_compact_string(out, *l.lot);
            else
                out += "null";
            out += '}';
        }
        out += ']';
        return out;
    }

  private:
    struct Person {
        std::int64_t id, numero;
        std::optional<std::string> nom, joueur1, joueur2, lot;
        std::int64_t concours_id;
    };
    struct Line {
        std::int64_t id, numero;
        std::string label;
        std::int64_t total, rang;
        std::optional<std::string> lot;
    };

    bench::BareDb db_;
    bench::BareQuery people_, tables_;
};

void BM_ClassementBareLoop(benchmark::State& state) {
    auto& f = fixture();
    BareRanking bare(f.file);
    for (auto _ : state) benchmark::DoNotOptimize(bare.answer(f.concours, kRounds));
}

// ---- draw in ranking order

void clear_draw(const Fixture& f) {
    auto conn = f.pool->acquire().value();
    (void)conn->execute("DELETE FROM tables WHERE partie_id = ?", f.draw_round);
}

void BM_TirageCommand(benchmark::State& state) {
    auto& f = fixture();
    dv::CommandContext ctx{f.pool, nullptr};
    const std::string args = "{\"partieId\":" + std::to_string(f.draw_round) + "}";
    for (auto _ : state) {
        state.PauseTiming();
        clear_draw(f);
        state.ResumeTiming();
        const std::string answer = routed_blocking(ctx, "effectuer_tirage", args);
        if (answer != "null") state.SkipWithError(answer.c_str());
    }
}

void BM_TirageService(benchmark::State& state) {
    auto& f = fixture();
    for (auto _ : state) {
        state.PauseTiming();
        clear_draw(f);
        state.ResumeTiming();
        if (!dv::effectuer_tirage(*f.pool, f.draw_round)) state.SkipWithError("draw failed");
    }
}

// The draw written straight on SQLite, step by step as the command: the round
// and its tournament read whole, then in one immediate transaction the round's
// tables (none yet), the teams in numero order, every column of the earlier
// rounds' tables with their sides read as strictly, a stable sort on the
// points, the sides' texts, one insert a table and the round made active. The
// fixture's round is drawn in ranking order (team mode, "classement", round 2).
class BareDraw {
  public:
    explicit BareDraw(const std::string& file)
        : db_(file),
          partie_(db_, "SELECT * FROM parties WHERE id = ?",
                  {"id", "concours_id", "numero", "etat", "created_at", "updated_at"}),
          concours_(
              db_, "SELECT * FROM concours WHERE id = ?",
              {"id", "nom", "lieu", "date", "nb_parties", "min_points_equipe", "donnes_par_partie",
               "points_par_tour", "total_points_table", "mode_participation", "mode_tirage",
               "reglement", "inscriptions_bloquees", "created_at", "updated_at"}),
          existing_(db_, "SELECT * FROM tables WHERE partie_id = ? ORDER BY numero ASC",
                    kTableColumns),
          teams_(db_,
                 "SELECT id FROM participants WHERE concours_id = ? AND joueur1 IS NOT NULL "
                 "AND joueur2 IS NOT NULL ORDER BY numero ASC",
                 {"id"}),
          earlier_(db_, kTablesBeforeSql, kTableColumns),
          insert_(db_,
                  "INSERT INTO tables (concours_id, partie_id, numero, equipe_a, equipe_b, etat) "
                  "VALUES (?, ?, ?, ?, ?, 'pending')"),
          activate_(db_, "UPDATE parties SET etat = ? WHERE id = ?") {}

    void run(std::int64_t partie_id) {
        partie_.start(partie_id);
        if (!partie_.next()) std::abort();
        const std::int64_t concours_id = partie_.integer(1);
        const std::int64_t numero = partie_.integer(2);
        (void)partie_.text(3), (void)partie_.opt_text(4), (void)partie_.opt_text(5);
        while (partie_.next()) {
        }
        concours_.start(concours_id);
        if (!concours_.next()) std::abort();
        const std::int64_t id = concours_.integer(0);
        std::string mode_participation = concours_.text(9), mode_tirage = concours_.text(10);
        (void)concours_.text(1), (void)concours_.opt_text(2), (void)concours_.text(3);
        for (int i = 4; i <= 8; ++i) (void)concours_.integer(i);
        (void)concours_.opt_text(11), (void)concours_.integer(12), (void)concours_.opt_text(13),
            (void)concours_.opt_text(14);
        while (concours_.next()) {
        }
        if (mode_participation != "equipes" || mode_tirage != "classement" || numero == 1)
            std::abort();

        bench::exec(db_, "BEGIN IMMEDIATE");
        std::vector<TableRow> existing;
        existing_.start(partie_id);
        while (existing_.next()) existing.push_back(read_table(existing_));
        if (!existing.empty()) std::abort();

        std::vector<std::int64_t> candidates;
        teams_.start(id);
        while (teams_.next()) candidates.push_back(teams_.integer(0));

        std::unordered_map<std::int64_t, std::int64_t> points;
        earlier_.start(id, numero);
        while (earlier_.next()) credit(points, read_table(earlier_));
        auto points_of = [&points](std::int64_t who) {
            auto it = points.find(who);
            return it == points.end() ? 0 : it->second;
        };
        std::stable_sort(candidates.begin(), candidates.end(), [&](std::int64_t a, std::int64_t b) {
            return points_of(a) > points_of(b);
        });

        std::int64_t table = 0;
        for (std::size_t i = 0; i + 2 <= candidates.size(); i += 2)
            insert_
                .start(id, partie_id, ++table, "[" + std::to_string(candidates[i]) + "]",
                       "[" + std::to_string(candidates[i + 1]) + "]")
                .run();
        if (table == 0) std::abort();
        activate_.start("active", partie_id).run();
        bench::exec(db_, "COMMIT");
        for (bench::BareQuery* q : {&partie_, &concours_, &existing_, &teams_, &earlier_})
            if (!q->ok()) std::abort();
    }

  private:
    bench::BareDb db_;
    bench::BareQuery partie_, concours_, existing_, teams_, earlier_, insert_, activate_;
};

// What a draw stored (the tables but their ids, and the round's state), to
// compare two draws.
std::string drawn(const Fixture& f) {
    auto tables = dv::get_tables_by_partie(*f.pool, f.draw_round);
    auto partie = dv::get_partie_by_id(*f.pool, f.draw_round);
    if (!tables || !partie) std::abort();
    std::string out = partie->etat;
    for (dv::Table& t : *tables) {
        t.id = 0;
        out += dv::to_json_text(t);
    }
    return out;
}

void BM_TirageBare(benchmark::State& state) {
    auto& f = fixture();
    BareDraw bare(f.file);
    for (auto _ : state) {
        state.PauseTiming();
        clear_draw(f);
        state.ResumeTiming();
        bare.run(f.draw_round);
    }
}

// ---- the router's own cost

void BM_CountConcoursRouted(benchmark::State& state) {
    auto& f = fixture();
    dv::CommandContext ctx{f.pool, nullptr};
    for (auto _ : state) benchmark::DoNotOptimize(routed(ctx, "count_concours", "{}"));
}

void BM_CountConcoursDirect(benchmark::State& state) {
    auto& f = fixture();
    dv::CommandContext ctx{f.pool, nullptr};
    const dv::json::Value args = dv::json::Value::object();
    for (auto _ : state) {
        auto read = dv::read_command_args<dv::NoArgs>("count_concours", args);
        benchmark::DoNotOptimize(dv::count_concours_command(ctx, read.value()));
    }
}

// Handing an empty task to a worker and waiting for it: the part of the routed
// cost that any off-thread command pays.
void BM_RuntimeHandOff(benchmark::State& state) {
    for (auto _ : state) {
        std::atomic<bool> done{false};
        dv::TaskRuntime::shared().spawn([&] { done.store(true, std::memory_order_release); });
        while (!done.load(std::memory_order_acquire)) {
        }
    }
}

class BareCount {
  public:
    explicit BareCount(const Fixture& f)
        : db_(f.file), q_(db_, "SELECT COUNT(*) AS n FROM concours", {"n"}) {}
    std::int64_t run() {
        if (!q_.start().next()) std::abort();
        const std::int64_t n = q_.integer(0);
        while (q_.next()) {
        }
        return n;
    }

  private:
    bench::BareDb db_;
    bench::BareQuery q_;
};

void BM_CountConcoursBareSql(benchmark::State& state) {
    BareCount bare(fixture());
    for (auto _ : state) benchmark::DoNotOptimize(bare.run());
}

BENCHMARK(BM_ClassementCommand)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ClassementService)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ClassementCommandDirect)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DrawEarlierRoundsPoints)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ClassementBareLoop)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TirageCommand)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TirageService)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TirageBare)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CountConcoursRouted)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_CountConcoursDirect)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_RuntimeHandOff)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_CountConcoursBareSql)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    const int repetitions = bench::initialize(argc, argv);
    auto& f = fixture();
    dv::CommandContext ctx{f.pool, nullptr};
    const std::string rank_args =
        "{\"concoursId\":" + std::to_string(f.concours) + ",\"partieNumero\":8}";
    BareRanking bare_ranking(f.file);
    // A baseline that answered something else would measure something else.
    const std::string command_answer = routed_blocking(ctx, "get_classement_partie", rank_args);
    if (command_answer != bare_ranking.answer(f.concours, kRounds)) {
        std::fprintf(stderr, "the bare ranking does not give the command's answer:\n%s\n%s\n",
                     command_answer.c_str(), bare_ranking.answer(f.concours, kRounds).c_str());
        return 1;
    }
    const std::string draw_args = "{\"partieId\":" + std::to_string(f.draw_round) + "}";
    BareDraw bare_draw(f.file);
    clear_draw(f);
    if (routed_blocking(ctx, "effectuer_tirage", draw_args) != "null") std::abort();
    const std::string command_draw = drawn(f);
    clear_draw(f);
    bare_draw.run(f.draw_round);
    if (command_draw != drawn(f)) {
        std::fprintf(stderr, "the bare draw does not store what the command stores\n");
        return 1;
    }

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    bench::print_ratio(
        "ranking  command / bare ranking", repetitions, 2.0,
        [&] { benchmark::DoNotOptimize(routed_blocking(ctx, "get_classement_partie", rank_args)); },
        [&] { benchmark::DoNotOptimize(bare_ranking.answer(f.concours, kRounds)); });

    bench::print_ratio(
        "draw     command / bare draw", repetitions, 2.0,
        [&] {
            if (routed_blocking(ctx, "effectuer_tirage", draw_args) != "null") std::abort();
        },
        [&] { bare_draw.run(f.draw_round); }, [&] { clear_draw(f); });

    // The router's cost a call: batches of calls, the bare statement's time taken off.
    const int calls = bench::size(2000, 10);
    BareCount bare_count(f);
    std::vector<double> over_sql;
    for (int i = 0; i < repetitions; ++i) {
        const double routed_ms = bench::milliseconds([&] {
            for (int c = 0; c < calls; ++c)
                benchmark::DoNotOptimize(routed(ctx, "count_concours", "{}"));
        });
        const double bare_ms = bench::milliseconds([&] {
            for (int c = 0; c < calls; ++c) benchmark::DoNotOptimize(bare_count.run());
        });
        over_sql.push_back((routed_ms - bare_ms) * 1000.0 / calls);
    }
    const bench::Spread router = bench::spread(over_sql);
    std::printf(
        "count_concours routed - bare SQL: min %.1f / median %.1f / max %.1f us a call over %d "
        "runs "
        "(target < 50 us)\n",
        router.min, router.median, router.max, repetitions);
    return 0;
}
