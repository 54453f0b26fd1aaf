// Costs of the heaviest commands against the bare SQLite work they stand on:
//   ranking of 400 teams over 8 rounds (1600 tables)   target: <= 2x the bare loop
//   ranking-order draw of 400 teams (200 tables)       target: <= 3x a bare insert loop
//   the router's own cost on count_concours            target: < 50 us a call over the SQL
// The bare ranking runs the command's own queries, reads every column they
// select and writes the same answer, byte for byte (checked before timing).
// Each ratio is measured in interleaved repetitions (--repetitions=N, 15 by
// default) and printed as min / median / max; the Google Benchmark runs before
// it give the parts of each cost.
// Run: build with -DDV_BUILD_BENCH=ON, then ./bench/commands_bench
// (--smoke: tiny data, each benchmark once).

#include "commands/concours.hpp"
#include "commands/parties.hpp"
#include "commands/router.hpp"
#include "runtime/task_runtime.hpp"
#include "db/migrate.hpp"
#include "db/pool.hpp"
#include "json/json.hpp"
#include "services/parties_service.hpp"
#include "support.hpp"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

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
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace {

int teams() { return bench::size(400, 8); }
constexpr int kRounds = 8;

struct Fixture {
    std::filesystem::path dir;
    std::string file;
    std::shared_ptr<dv::db::DbPool> pool;
    std::int64_t concours = 0;
    std::int64_t draw_round = 0;  // round 2 of a second tournament, drawn again and again

    Fixture() {
        dir = std::filesystem::temp_directory_path() / ("dv-commands-bench-" + std::to_string(::getpid()));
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
                "INSERT INTO concours (nom, date, nb_parties, min_points_equipe, donnes_par_partie, "
                "points_par_tour, total_points_table, mode_participation, mode_tirage) VALUES "
                "('Bench', '2025-01-01', 8, 500, 12, 162, 1944, 'equipes', 'classement')");
            const std::int64_t c = conn->last_insert_rowid();
            std::vector<std::int64_t> ids;
            for (int n = 1; n <= teams(); ++n) {
                // Names that need escaping, and a prize now and then, as a real ranking has.
                (void)conn->execute("INSERT INTO participants (numero, joueur1, joueur2, lot, concours_id) "
                                    "VALUES (?, ?, ?, ?, ?)", n, "Joueur \"" + std::to_string(n) + "\"",
                                    "Équipière " + std::to_string(n),
                                    n % 10 ? std::nullopt : std::optional<std::string>("Jambon"), c);
                ids.push_back(conn->last_insert_rowid());
            }
            std::vector<std::int64_t> rounds;
            for (int r = 1; r <= kRounds; ++r) {
                (void)conn->execute("INSERT INTO parties (concours_id, numero) VALUES (?, ?)", c, r);
                rounds.push_back(conn->last_insert_rowid());
            }
            for (int r = 0; r < rounds_with_tables; ++r) {
                std::shuffle(ids.begin(), ids.end(), rng);
                for (int t = 0; t < teams() / 2; ++t) {
                    const int a = score(rng);
                    (void)conn->execute(
                        "INSERT INTO tables (concours_id, partie_id, numero, equipe_a, equipe_b, score_a, "
                        "score_b, etat) VALUES (?, ?, ?, ?, ?, ?, ?, 'finished')",
                        c, rounds[static_cast<std::size_t>(r)], t + 1,
                        "[" + std::to_string(ids[2 * t]) + "]", "[" + std::to_string(ids[2 * t + 1]) + "]", a,
                        1944 - a);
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
std::string routed_blocking(const dv::CommandContext& ctx, std::string_view name, std::string args) {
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

sqlite3* open_bare(const std::string& file) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) std::abort();
    sqlite3_busy_timeout(db, 5000);
    sqlite3_exec(db, "PRAGMA foreign_keys = ON", nullptr, nullptr, nullptr);
    return db;
}

// ---- ranking

void BM_ClassementCommand(benchmark::State& state) {
    auto& f = fixture();
    dv::CommandContext ctx{f.pool, nullptr};
    const std::string args = "{\"concoursId\":" + std::to_string(f.concours) + ",\"partieNumero\":8}";
    for (auto _ : state) benchmark::DoNotOptimize(routed_blocking(ctx, "get_classement_partie", args));
}

void BM_ClassementService(benchmark::State& state) {
    auto& f = fixture();
    for (auto _ : state) benchmark::DoNotOptimize(dv::get_classement_partie(*f.pool, f.concours, 8));
}

void BM_ClassementCommandDirect(benchmark::State& state) {
    auto& f = fixture();
    dv::CommandContext ctx{f.pool, nullptr};
    auto args = dv::json::parse("{\"concoursId\":" + std::to_string(f.concours) + ",\"partieNumero\":8}").value();
    for (auto _ : state) {
        auto read = dv::read_command_args<dv::ClassementPartieArgs>("get_classement_partie", args);
        benchmark::DoNotOptimize(dv::get_classement_partie_command(ctx, read.value()));
    }
}

void BM_ClassementTablesQuery(benchmark::State& state) {
    auto& f = fixture();
    for (auto _ : state) benchmark::DoNotOptimize(dv::get_tables_up_to_partie(*f.pool, f.concours, 8));
}

// The ranking written straight on SQLite: the command's two queries, every
// column they select read into plain rows, the same totals, order and ties,
// and the same answer text.
class BareRanking {
public:
    explicit BareRanking(const std::string& file) : db_(open_bare(file)) {
        people_ = prepare("SELECT * FROM participants WHERE concours_id = ? ORDER BY numero ASC");
        tables_ = prepare(
            "SELECT t.* FROM tables t JOIN parties p ON p.id = t.partie_id "
            "WHERE p.concours_id = ? AND p.numero <= ? ORDER BY p.numero ASC");
        // Columns found by name once, as a hand-written loop would.
        for (const char* name : {"id", "numero", "nom", "joueur1", "joueur2", "lot", "concours_id"})
            p_.push_back(column(people_, name));
        for (const char* name :
             {"id", "concours_id", "partie_id", "numero", "equipe_a", "equipe_b", "score_a", "score_b", "etat"})
            t_.push_back(column(tables_, name));
    }
    ~BareRanking() {
        sqlite3_finalize(people_);
        sqlite3_finalize(tables_);
        sqlite3_close(db_);
    }

    std::string answer(std::int64_t concours, std::int64_t numero) {
        std::unordered_map<std::int64_t, Person> people;
        sqlite3_bind_int64(people_, 1, concours);
        while (sqlite3_step(people_) == SQLITE_ROW) {
            Person p{sqlite3_column_int64(people_, p_[0]),
                     sqlite3_column_int64(people_, p_[1]),
                     text(people_, p_[2]),
                     text(people_, p_[3]),
                     text(people_, p_[4]),
                     text(people_, p_[5]),
                     sqlite3_column_int64(people_, p_[6])};
            const std::int64_t id = p.id;
            people.emplace(id, std::move(p));
        }
        sqlite3_reset(people_);

        std::unordered_map<std::int64_t, std::int64_t> points;
        sqlite3_bind_int64(tables_, 1, concours);
        sqlite3_bind_int64(tables_, 2, numero);
        while (sqlite3_step(tables_) == SQLITE_ROW) {
            const Row t{sqlite3_column_int64(tables_, t_[0]),
                        sqlite3_column_int64(tables_, t_[1]),
                        sqlite3_column_int64(tables_, t_[2]),
                        sqlite3_column_int64(tables_, t_[3]),
                        text(tables_, t_[4]).value_or(""),
                        text(tables_, t_[5]).value_or(""),
                        integer(tables_, t_[6]),
                        integer(tables_, t_[7]),
                        text(tables_, t_[8]).value_or("")};
            credit(points, t.equipe_a, t.score_a);
            credit(points, t.equipe_b, t.score_b);
        }
        sqlite3_reset(tables_);

        std::vector<Line> lines;
        lines.reserve(points.size());
        for (const auto& [id, total] : points) {
            auto it = people.find(id);
            if (it == people.end()) continue;
            const Person& p = it->second;
            std::string label = p.nom ? *p.nom : p.joueur1.value_or("") + " & " + p.joueur2.value_or("");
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
            l.rang = i > 0 && l.total == lines[i - 1].total ? lines[i - 1].rang : static_cast<std::int64_t>(i) + 1;
            if (i) out += ',';
            out += "{\"participant_id\":" + std::to_string(l.id) + ",\"numero\":" + std::to_string(l.numero) +
                   ",\"label\":";
            dv::json::append_compact_string(out, l.label);
            out += ",\"total_points\":" + std::to_string(l.total) + ",\"rang\":" + std::to_string(l.rang) +
                   ",\"lot\":";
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
    struct Row {
        std::int64_t id, concours_id, partie_id, numero;
        std::string equipe_a, equipe_b;
        std::optional<std::int64_t> score_a, score_b;
        std::string etat;
    };
    struct Line {
        std::int64_t id, numero;
        std::string label;
        std::int64_t total, rang;
        std::optional<std::string> lot;
    };

    sqlite3_stmt* prepare(const char* sql) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db_, sql, -1, &st, nullptr) != SQLITE_OK) std::abort();
        return st;
    }
    static int column(sqlite3_stmt* st, std::string_view name) {
        for (int i = 0, n = sqlite3_column_count(st); i < n; ++i)
            if (name == sqlite3_column_name(st, i)) return i;
        std::abort();
    }
    static std::optional<std::string> text(sqlite3_stmt* st, int i) {
        if (sqlite3_column_type(st, i) == SQLITE_NULL) return std::nullopt;
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
        return std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(st, i)));
    }
    static std::optional<std::int64_t> integer(sqlite3_stmt* st, int i) {
        if (sqlite3_column_type(st, i) == SQLITE_NULL) return std::nullopt;
        return sqlite3_column_int64(st, i);
    }
    static void credit(std::unordered_map<std::int64_t, std::int64_t>& points, const std::string& side,
                       std::optional<std::int64_t> score) {
        if (!score) return;
        const char* s = side.c_str();
        if (*s != '[') return;
        ++s;
        while (*s != 0 && *s != ']') {
            char* end = nullptr;
            auto& total = points[std::strtoll(s, &end, 10)];
            total = static_cast<std::int64_t>(static_cast<std::uint64_t>(total) + static_cast<std::uint64_t>(*score));
            s = *end == ',' ? end + 1 : end;
        }
    }

    sqlite3* db_;
    sqlite3_stmt* people_ = nullptr;
    sqlite3_stmt* tables_ = nullptr;
    std::vector<int> p_, t_;  // column indexes, in the order of Person and Row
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

// The draw's writes alone: one side id text per team, one prepared insert a
// table, in one transaction.
class BareInserts {
public:
    explicit BareInserts(const Fixture& f) : f_(f), db_(open_bare(f.file)) {
        sqlite3_prepare_v2(db_,
                           "INSERT INTO tables (concours_id, partie_id, numero, equipe_a, equipe_b, etat) "
                           "VALUES (?, ?, ?, ?, ?, 'pending')",
                           -1, &insert_, nullptr);
        sqlite3_stmt* q = nullptr;
        sqlite3_prepare_v2(db_, "SELECT concours_id FROM parties WHERE id = ?", -1, &q, nullptr);
        sqlite3_bind_int64(q, 1, f.draw_round);
        if (sqlite3_step(q) == SQLITE_ROW) concours_ = sqlite3_column_int64(q, 0);
        sqlite3_finalize(q);
    }
    ~BareInserts() {
        sqlite3_finalize(insert_);
        sqlite3_close(db_);
    }
    void run() {
        sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        for (int t = 0; t < teams() / 2; ++t) {
            const std::string a = "[" + std::to_string(2 * t) + "]";
            const std::string b = "[" + std::to_string(2 * t + 1) + "]";
            sqlite3_bind_int64(insert_, 1, concours_);
            sqlite3_bind_int64(insert_, 2, f_.draw_round);
            sqlite3_bind_int64(insert_, 3, t + 1);
            sqlite3_bind_text(insert_, 4, a.c_str(), static_cast<int>(a.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(insert_, 5, b.c_str(), static_cast<int>(b.size()), SQLITE_TRANSIENT);
            sqlite3_step(insert_);
            sqlite3_reset(insert_);
        }
        sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
    }

private:
    const Fixture& f_;
    sqlite3* db_;
    sqlite3_stmt* insert_ = nullptr;
    std::int64_t concours_ = 0;
};

void BM_TirageBareInserts(benchmark::State& state) {
    auto& f = fixture();
    BareInserts bare(f);
    for (auto _ : state) {
        state.PauseTiming();
        clear_draw(f);
        state.ResumeTiming();
        bare.run();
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
    explicit BareCount(const Fixture& f) : db_(open_bare(f.file)) {
        sqlite3_prepare_v2(db_, "SELECT COUNT(*) FROM concours", -1, &q_, nullptr);
    }
    ~BareCount() {
        sqlite3_finalize(q_);
        sqlite3_close(db_);
    }
    std::int64_t run() {
        sqlite3_step(q_);
        const std::int64_t n = sqlite3_column_int64(q_, 0);
        sqlite3_reset(q_);
        return n;
    }

private:
    sqlite3* db_;
    sqlite3_stmt* q_ = nullptr;
};

void BM_CountConcoursBareSql(benchmark::State& state) {
    BareCount bare(fixture());
    for (auto _ : state) benchmark::DoNotOptimize(bare.run());
}

BENCHMARK(BM_ClassementCommand)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ClassementService)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ClassementCommandDirect)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ClassementTablesQuery)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ClassementBareLoop)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TirageCommand)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TirageService)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TirageBareInserts)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CountConcoursRouted)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_CountConcoursDirect)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_RuntimeHandOff)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_CountConcoursBareSql)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    const int repetitions = bench::initialize(argc, argv);
    auto& f = fixture();
    dv::CommandContext ctx{f.pool, nullptr};
    const std::string rank_args = "{\"concoursId\":" + std::to_string(f.concours) + ",\"partieNumero\":8}";
    BareRanking bare_ranking(f.file);
    // A baseline that answered something else would measure something else.
    const std::string command_answer = routed_blocking(ctx, "get_classement_partie", rank_args);
    if (command_answer != bare_ranking.answer(f.concours, kRounds)) {
        std::fprintf(stderr, "the bare ranking does not give the command's answer:\n%s\n%s\n", command_answer.c_str(),
                     bare_ranking.answer(f.concours, kRounds).c_str());
        return 1;
    }

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    bench::print_ratio("ranking  command / bare loop", repetitions, 2.0,
                       [&] { benchmark::DoNotOptimize(routed_blocking(ctx, "get_classement_partie", rank_args)); },
                       [&] { benchmark::DoNotOptimize(bare_ranking.answer(f.concours, kRounds)); });

    const std::string draw_args = "{\"partieId\":" + std::to_string(f.draw_round) + "}";
    BareInserts bare_inserts(f);
    bench::print_ratio(
        "draw     command / bare inserts", repetitions, 3.0,
        [&] {
            if (routed_blocking(ctx, "effectuer_tirage", draw_args) != "null") std::abort();
        },
        [&] { bare_inserts.run(); }, [&] { clear_draw(f); });

    // The router's cost a call: batches of calls, the bare statement's time taken off.
    const int calls = bench::size(2000, 10);
    BareCount bare_count(f);
    std::vector<double> over_sql;
    for (int i = 0; i < repetitions; ++i) {
        const double routed_ms = bench::milliseconds([&] {
            for (int c = 0; c < calls; ++c) benchmark::DoNotOptimize(routed(ctx, "count_concours", "{}"));
        });
        const double bare_ms = bench::milliseconds([&] {
            for (int c = 0; c < calls; ++c) benchmark::DoNotOptimize(bare_count.run());
        });
        over_sql.push_back((routed_ms - bare_ms) * 1000.0 / calls);
    }
    const bench::Spread router = bench::spread(over_sql);
    std::printf("count_concours routed - bare SQL: min %.1f / median %.1f / max %.1f us a call over %d runs "
                "(target < 50 us)\n",
                router.min, router.median, router.max, repetitions);
    return 0;
}
