// Costs of the heaviest commands against the bare SQLite work they stand on:
//   ranking of 400 teams over 8 rounds (1600 tables)   target: <= 2x the bare loop
//   ranking-order draw of 400 teams (200 tables)       target: <= 3x a bare insert loop
//   the router's own cost on count_concours            target: < 50 us a call over the SQL
// Run: build with -DDV_BUILD_BENCH=ON, then ./bench/commands_bench

#include "commands/concours.hpp"
#include "commands/parties.hpp"
#include "commands/router.hpp"
#include "commands/task_runtime.hpp"
#include "db/migrate.hpp"
#include "db/pool.hpp"
#include "services/parties_service.hpp"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace {

constexpr int kTeams = 400;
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
            for (int n = 1; n <= kTeams; ++n) {
                (void)conn->execute("INSERT INTO participants (numero, joueur1, joueur2, concours_id) "
                                    "VALUES (?, 'Joueur A', 'Joueur B', ?)", n, c);
                ids.push_back(conn->last_insert_rowid());
            }
            std::vector<std::int64_t> rounds;
            for (int r = 1; r <= kRounds; ++r) {
                (void)conn->execute("INSERT INTO parties (concours_id, numero) VALUES (?, ?)", c, r);
                rounds.push_back(conn->last_insert_rowid());
            }
            for (int r = 0; r < rounds_with_tables; ++r) {
                std::shuffle(ids.begin(), ids.end(), rng);
                for (int t = 0; t < kTeams / 2; ++t) {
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
    for (auto _ : state) benchmark::DoNotOptimize(dv::get_classement_partie_command(ctx, args));
}

void BM_ClassementTablesQuery(benchmark::State& state) {
    auto& f = fixture();
    for (auto _ : state) benchmark::DoNotOptimize(dv::get_tables_up_to_partie(*f.pool, f.concours, 8));
}

void BM_ClassementBareLoop(benchmark::State& state) {
    auto& f = fixture();
    sqlite3* db = open_bare(f.file);
    sqlite3_stmt* people = nullptr;
    sqlite3_stmt* tables = nullptr;
    sqlite3_prepare_v2(db, "SELECT id, numero, nom, joueur1, joueur2, lot FROM participants WHERE concours_id = ?",
                       -1, &people, nullptr);
    sqlite3_prepare_v2(db,
                       "SELECT t.equipe_a, t.equipe_b, t.score_a, t.score_b FROM tables t JOIN parties p "
                       "ON p.id = t.partie_id WHERE p.concours_id = ? AND p.numero <= ? ORDER BY p.numero",
                       -1, &tables, nullptr);
    auto ids_of = [](const unsigned char* text, std::vector<std::int64_t>& out) {
        out.clear();
        const char* s = reinterpret_cast<const char*>(text);
        if (s == nullptr || *s != '[') return;
        ++s;
        while (*s != 0 && *s != ']') {
            char* end = nullptr;
            out.push_back(std::strtoll(s, &end, 10));
            s = *end == ',' ? end + 1 : end;
        }
    };
    struct Entry {
        std::int64_t id, numero;
        std::string label;
        std::int64_t total;
    };
    std::vector<std::int64_t> side;
    for (auto _ : state) {
        std::unordered_map<std::int64_t, std::pair<std::int64_t, std::string>> index;
        sqlite3_bind_int64(people, 1, f.concours);
        while (sqlite3_step(people) == SQLITE_ROW) {
            std::string label = reinterpret_cast<const char*>(sqlite3_column_text(people, 3));
            label += " & ";
            label += reinterpret_cast<const char*>(sqlite3_column_text(people, 4));
            index.emplace(sqlite3_column_int64(people, 0),
                          std::make_pair(sqlite3_column_int64(people, 1), std::move(label)));
        }
        sqlite3_reset(people);
        std::unordered_map<std::int64_t, std::int64_t> points;
        sqlite3_bind_int64(tables, 1, f.concours);
        sqlite3_bind_int64(tables, 2, 8);
        while (sqlite3_step(tables) == SQLITE_ROW) {
            for (int s = 0; s < 2; ++s) {
                if (sqlite3_column_type(tables, 2 + s) == SQLITE_NULL) continue;
                ids_of(sqlite3_column_text(tables, s), side);
                for (auto id : side) points[id] += sqlite3_column_int64(tables, 2 + s);
            }
        }
        sqlite3_reset(tables);
        std::vector<Entry> ranking;
        for (auto& [id, total] : points) {
            auto it = index.find(id);
            if (it != index.end()) ranking.push_back({id, it->second.first, it->second.second, total});
        }
        std::sort(ranking.begin(), ranking.end(), [](const Entry& a, const Entry& b) { return a.total > b.total; });
        benchmark::DoNotOptimize(ranking.data());
    }
    sqlite3_finalize(people);
    sqlite3_finalize(tables);
    sqlite3_close(db);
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

void BM_TirageBareInserts(benchmark::State& state) {
    auto& f = fixture();
    sqlite3* db = open_bare(f.file);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO tables (concours_id, partie_id, numero, equipe_a, equipe_b, etat) "
                       "VALUES (?, ?, ?, ?, ?, 'pending')",
                       -1, &insert, nullptr);
    std::int64_t concours = 0;
    {
        sqlite3_stmt* q = nullptr;
        sqlite3_prepare_v2(db, "SELECT concours_id FROM parties WHERE id = ?", -1, &q, nullptr);
        sqlite3_bind_int64(q, 1, f.draw_round);
        if (sqlite3_step(q) == SQLITE_ROW) concours = sqlite3_column_int64(q, 0);
        sqlite3_finalize(q);
    }
    for (auto _ : state) {
        state.PauseTiming();
        clear_draw(f);
        state.ResumeTiming();
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        for (int t = 0; t < kTeams / 2; ++t) {
            const std::string a = "[" + std::to_string(2 * t) + "]";
            const std::string b = "[" + std::to_string(2 * t + 1) + "]";
            sqlite3_bind_int64(insert, 1, concours);
            sqlite3_bind_int64(insert, 2, f.draw_round);
            sqlite3_bind_int64(insert, 3, t + 1);
            sqlite3_bind_text(insert, 4, a.c_str(), static_cast<int>(a.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 5, b.c_str(), static_cast<int>(b.size()), SQLITE_TRANSIENT);
            sqlite3_step(insert);
            sqlite3_reset(insert);
        }
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    }
    sqlite3_finalize(insert);
    sqlite3_close(db);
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
    for (auto _ : state) benchmark::DoNotOptimize(dv::count_concours_command(ctx, args));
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

void BM_CountConcoursBareSql(benchmark::State& state) {
    auto& f = fixture();
    sqlite3* db = open_bare(f.file);
    sqlite3_stmt* q = nullptr;
    sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM concours", -1, &q, nullptr);
    for (auto _ : state) {
        sqlite3_step(q);
        benchmark::DoNotOptimize(sqlite3_column_int64(q, 0));
        sqlite3_reset(q);
    }
    sqlite3_finalize(q);
    sqlite3_close(db);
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

// Keeps each benchmark's real time per iteration (ns) to print the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> ns;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            if (r.iterations > 0)
                ns[r.benchmark_name()] = r.real_accumulated_time * 1e9 / static_cast<double>(r.iterations);
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    fixture();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The median when repetitions were asked for, else the single run.
    auto get = [&](const std::string& name) {
        for (const char* suffix : {"/real_time_median", "/real_time"}) {
            auto it = reporter.ns.find(name + suffix);
            if (it != reporter.ns.end()) return it->second;
        }
        return 0.0;
    };
    const double rank = get("BM_ClassementCommand"), rank_bare = get("BM_ClassementBareLoop");
    const double draw = get("BM_TirageCommand"), draw_bare = get("BM_TirageBareInserts");
    const double routed = get("BM_CountConcoursRouted"), direct = get("BM_CountConcoursDirect"),
                 bare = get("BM_CountConcoursBareSql"), hand_off = get("BM_RuntimeHandOff");
    if (rank_bare > 0) std::printf("ranking  command / bare loop    = %.2fx (target <= 2x)\n", rank / rank_bare);
    if (draw_bare > 0) std::printf("draw     command / bare inserts = %.2fx (target <= 3x)\n", draw / draw_bare);
    if (routed > 0)
        std::printf("count_concours routed - bare SQL = %.1f us (target < 50 us); routed - direct call = %.1f us, "
                    "of which the worker hand-off = %.1f us\n",
                    (routed - bare) / 1000.0, (routed - direct) / 1000.0, hand_off / 1000.0);
    benchmark::Shutdown();
    return 0;
}
