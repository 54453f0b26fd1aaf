// Reading 10 000 rows of `tables` through Row's by-name access, against a bare sqlite3
// step loop reading by column index. Prints the ratio of the two at the end.

#include "db/connection.hpp"
#include "db/migrate.hpp"
#include "db/pool.hpp"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

// Count of rows the fixture inserts; both readers reserve this many slots, and each benchmark
// iteration checks that exactly this many came back.
constexpr int row_count = 10'000;

// One row of `tables`, filled in the column order of the select; score_a and score_b stay empty
// for rows without a score.
struct TableRec {
    std::int64_t id, concours_id, partie_id, numero;
    std::string equipe_a, equipe_b;
    std::optional<std::int64_t> score_a, score_b;
    std::string etat;
};

// Both readers run this statement. The bare reader takes columns by position 0 to 8 in TableRec's
// field order, so it depends on the column order that `SELECT *` gives.
const char* select_sql = "SELECT * FROM tables WHERE partie_id = ? ORDER BY id";

struct Fixture {
    std::filesystem::path dir;
    std::optional<dv::db::DbPool> pool;
    std::int64_t partie_id = 0;

    Fixture() {
        // mkdtemp replaces the XXXXXX with a unique name and creates the directory, so separate
        // runs never share a database. A failure aborts, since there would be nothing to measure.
        std::string tmpl = (std::filesystem::temp_directory_path() / "dv-bench-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) std::abort();
        dir = tmpl;
        const auto file = dir / "belote.db";
        std::ofstream(file).close();
        auto p = dv::db::DbPool::open(file.string());
        if (!p) std::abort();
        pool.emplace(std::move(*p));
        if (!dv::db::run_migrations(*pool)) std::abort();
        // Every insert runs in this one transaction; a failed commit aborts.
        auto tx = pool->begin();
        auto& c = tx->connection();
        (void)c.execute(
            "INSERT INTO concours (nom, date, nb_parties, min_points_equipe, donnes_par_partie, points_par_tour, "
            "total_points_table, mode_participation, mode_tirage) VALUES ('Banc', '2026-01-01', 4, 0, 8, 162, 320, "
            "'individuel', 'aleatoire')");
        const auto concours_id = c.last_insert_rowid();
        (void)c.execute("INSERT INTO parties (concours_id, numero) VALUES (?, 1)", concours_id);
        partie_id = c.last_insert_rowid();
        // Row i gets the sides "[2i,2i+1]" and "[4i,4i+1]"; for i = 3 these are "[6,7]" and
        // "[12,13]". Rows with i % 3 == 0 get null scores and "pending"; the others get 170 to 150
        // and "finished". Both the null and non-null paths of the score readers are therefore
        // read.
        for (int i = 1; i <= row_count; ++i) {
            const std::string a = "[" + std::to_string(2 * i) + "," + std::to_string(2 * i + 1) + "]";
            const std::string b = "[" + std::to_string(4 * i) + "," + std::to_string(4 * i + 1) + "]";
            const bool scored = i % 3 != 0;
            (void)c.execute(
                "INSERT INTO tables (concours_id, partie_id, numero, equipe_a, equipe_b, score_a, score_b, etat) "
                "VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                concours_id, partie_id, i, a, b, scored ? std::optional<int>(170) : std::nullopt,
                scored ? std::optional<int>(150) : std::nullopt, scored ? "finished" : "pending");
        }
        if (!tx->commit()) std::abort();
    }
    ~Fixture() {
        // The pool goes before its directory. Removal errors land in ec instead of throwing from a
        // destructor.
        pool.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

// Built on first use and shared by both benchmarks and print_ratio, so the 10 000 rows are
// inserted once per process.
Fixture& fixture() {
    static Fixture f;
    return f;
}

// A getter that fails becomes a usage error, which ends the query, and the caller then aborts. The
// optional getters are tested only as results, so a NULL score passes and is stored empty.
std::vector<TableRec> read_by_name(dv::db::Connection& c, std::int64_t partie_id) {
    std::vector<TableRec> out;
    out.reserve(row_count);
    auto r = c.query(select_sql, partie_id, [&](const dv::db::Row& row) -> dv::db::DbResult<void> {
        auto id = row.get_i64("id");
        auto concours_id = row.get_i64("concours_id");
        auto pid = row.get_i64("partie_id");
        auto numero = row.get_i64("numero");
        auto a = row.get_text("equipe_a");
        auto b = row.get_text("equipe_b");
        auto sa = row.get_opt_i64("score_a");
        auto sb = row.get_opt_i64("score_b");
        auto etat = row.get_text("etat");
        if (!id || !concours_id || !pid || !numero || !a || !b || !sa || !sb || !etat)
            return std::unexpected(dv::db::DbError::usage("read"));
        out.push_back({*id, *concours_id, *pid, *numero, std::move(*a), std::move(*b), *sa, *sb, std::move(*etat)});
        return {};
    });
    if (!r) std::abort();
    return out;
}

// sqlite3_column_text gives a null pointer for a NULL value; it is read as "", and column_bytes
// then gives 0. The length is taken after the text call, so it matches the text form.
std::string text_at(sqlite3_stmt* st, int i) {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
    return std::string(p ? p : "", static_cast<std::size_t>(sqlite3_column_bytes(st, i)));
}

std::optional<std::int64_t> opt_at(sqlite3_stmt* st, int i) {
    if (sqlite3_column_type(st, i) == SQLITE_NULL) return std::nullopt;
    return sqlite3_column_int64(st, i);
}

// The reset comes before the bind so the one prepared statement can be rerun every iteration. The
// loop stops at any step that is not SQLITE_ROW, so an error looks like the end of the rows and
// shows only as a short count.
std::vector<TableRec> read_bare(sqlite3_stmt* st, std::int64_t partie_id) {
    std::vector<TableRec> out;
    out.reserve(row_count);
    sqlite3_reset(st);
    sqlite3_bind_int64(st, 1, partie_id);
    while (sqlite3_step(st) == SQLITE_ROW) {
        out.push_back({sqlite3_column_int64(st, 0), sqlite3_column_int64(st, 1), sqlite3_column_int64(st, 2),
                       sqlite3_column_int64(st, 3), text_at(st, 4), text_at(st, 5), opt_at(st, 6), opt_at(st, 7),
                       text_at(st, 8)});
    }
    return out;
}

struct Bare {
    sqlite3_stmt* st = nullptr;
    // Prepared on the pooled connection's raw handle. Declared after that connection in each
    // caller, so it is finalised before the connection is released.
    explicit Bare(dv::db::Connection& c) { sqlite3_prepare_v2(c.handle(), select_sql, -1, &st, nullptr); }
    ~Bare() { sqlite3_finalize(st); }
};

void BM_RowsByName(benchmark::State& state) {
    auto& f = fixture();
    auto c = f.pool->acquire();
    for (auto _ : state) {
        auto rows = read_by_name(**c, f.partie_id);
        if (rows.size() != row_count) state.SkipWithError("row count");
        benchmark::DoNotOptimize(rows);
    }
    // This lets Google Benchmark report rows per second.
    state.SetItemsProcessed(state.iterations() * row_count);
}
BENCHMARK(BM_RowsByName)->Unit(benchmark::kMillisecond);

void BM_RowsBareSqlite(benchmark::State& state) {
    auto& f = fixture();
    auto c = f.pool->acquire();
    Bare bare(**c);
    for (auto _ : state) {
        auto rows = read_bare(bare.st, f.partie_id);
        if (rows.size() != row_count) state.SkipWithError("row count");
        benchmark::DoNotOptimize(rows);
    }
    state.SetItemsProcessed(state.iterations() * row_count);
}
BENCHMARK(BM_RowsBareSqlite)->Unit(benchmark::kMillisecond);

// Best of interleaved runs of both readers, so that both see the same machine state.
void print_ratio() {
    auto& f = fixture();
    auto c = f.pool->acquire();
    Bare bare(**c);
    using Clock = std::chrono::steady_clock;
    // Starting at 1e30 makes the first measured time always the minimum.
    double best_named = 1e30, best_bare = 1e30;
    // Each result is dropped inside its own timing, so neither run pays for the other's memory.
    auto timed = [](auto&& read) {
        const auto t0 = Clock::now();
        {
            auto rows = read();
            benchmark::DoNotOptimize(rows);
        }
        return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    };
    // Each of the 30 rounds times one read by name and then one bare read. The printed figure is
    // best by name over best bare: for example, 3.0 ms and 1.5 ms give 2.00, the target's limit.
    for (int i = 0; i < 30; ++i) {
        best_named = std::min(best_named, timed([&] { return read_by_name(**c, f.partie_id); }));
        best_bare = std::min(best_bare, timed([&] { return read_bare(bare.st, f.partie_id); }));
    }
    std::printf("rows by name / bare sqlite3: %.2f (by name %.3f ms, bare %.3f ms, %d rows; target <= 2.00)\n",
                best_named / best_bare, best_named, best_bare, row_count);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // An unrecognised argument exits with 1 before any benchmark runs; the ratio is printed only
    // after the benchmarks.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    print_ratio();
    return 0;
}
