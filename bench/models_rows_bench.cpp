// 10 000 rows of `tables` read into Table records through table_from_row,
// against a bare sqlite3 step loop filling the same records by column index,
// in the same run. Prints the ratio at the end (target: at most 2), measured in
// interleaved repetitions. --smoke: 20 rows, each benchmark once.

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "db/migrate.hpp"
#include "db/pool.hpp"
#include "models/records.hpp"
#include "support.hpp"

namespace {

int rows() { return bench::size(10'000, 20); }
constexpr const char* kSelect = "SELECT * FROM tables WHERE partie_id = ? ORDER BY id";

struct Fixture {
    std::filesystem::path dir;
    std::optional<dv::db::DbPool> pool;
    std::int64_t partie_id = 0;

    Fixture() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "dv-models-bench-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) std::abort();
        dir = tmpl;
        const auto file = dir / "belote.db";
        std::ofstream(file).close();
        auto p = dv::db::DbPool::open(file.string());
        if (!p || !dv::db::run_migrations(*p)) std::abort();
        pool.emplace(std::move(*p));
        auto tx = pool->begin();
        if (!tx) std::abort();
        auto& c = tx->connection();
        if (!c.execute("INSERT INTO concours (nom, date, nb_parties, min_points_equipe, donnes_par_partie,"
                       " points_par_tour, total_points_table, mode_participation, mode_tirage)"
                       " VALUES ('Banc', '2026-01-01', 4, 0, 8, 162, 1296, 'individuel', 'aleatoire')"))
            std::abort();
        const auto concours_id = c.last_insert_rowid();
        if (!c.execute("INSERT INTO parties (concours_id, numero) VALUES (?, 1)", concours_id)) std::abort();
        partie_id = c.last_insert_rowid();
        for (int i = 1; i <= rows(); ++i) {
            const std::string a = "[" + std::to_string(2 * i) + "," + std::to_string(2 * i + 1) + "]";
            const std::string b = "[" + std::to_string(4 * i) + "," + std::to_string(4 * i + 1) + "]";
            const bool scored = i % 4 != 0;
            if (!c.execute("INSERT INTO tables (concours_id, partie_id, numero, equipe_a, equipe_b,"
                           " score_a, score_b, etat) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                           concours_id, partie_id, i, a, b,
                           scored ? std::optional<int>(700) : std::nullopt,
                           scored ? std::optional<int>(596) : std::nullopt,
                           scored ? "finished" : "pending"))
                std::abort();
        }
        if (!tx->commit()) std::abort();
    }
    ~Fixture() {
        pool.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

std::vector<dv::Table> read_records(dv::db::Connection& c, std::int64_t partie_id) {
    std::vector<dv::Table> out;
    out.reserve(static_cast<std::size_t>(rows()));
    auto r = c.query(kSelect, partie_id, [&](const dv::db::Row& row) -> dv::db::DbResult<void> {
        auto t = dv::table_from_row(row);
        if (!t) return std::unexpected(std::move(t.error()));
        out.push_back(std::move(*t));
        return {};
    });
    if (!r) std::abort();
    return out;
}

std::string text_at(sqlite3_stmt* st, int i) {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
    return std::string(p ? p : "", static_cast<std::size_t>(sqlite3_column_bytes(st, i)));
}

std::optional<std::int64_t> opt_at(sqlite3_stmt* st, int i) {
    if (sqlite3_column_type(st, i) == SQLITE_NULL) return std::nullopt;
    return sqlite3_column_int64(st, i);
}

struct Bare {
    sqlite3_stmt* st = nullptr;
    explicit Bare(dv::db::Connection& c) {
        if (sqlite3_prepare_v2(c.handle(), kSelect, -1, &st, nullptr) != SQLITE_OK) std::abort();
    }
    ~Bare() { sqlite3_finalize(st); }

    std::vector<dv::Table> read(std::int64_t partie_id) const {
        std::vector<dv::Table> out;
        out.reserve(static_cast<std::size_t>(rows()));
        sqlite3_reset(st);
        sqlite3_bind_int64(st, 1, partie_id);
        while (sqlite3_step(st) == SQLITE_ROW)
            out.push_back({sqlite3_column_int64(st, 0), sqlite3_column_int64(st, 1),
                           sqlite3_column_int64(st, 2), sqlite3_column_int64(st, 3), text_at(st, 4),
                           text_at(st, 5), opt_at(st, 6), opt_at(st, 7), text_at(st, 8)});
        return out;
    }
};

void BM_TableFromRow(benchmark::State& state) {
    auto& f = fixture();
    auto c = f.pool->acquire();
    for (auto _ : state) {
        auto read = read_records(**c, f.partie_id);
        if (read.size() != static_cast<std::size_t>(rows())) state.SkipWithError("row count");
        benchmark::DoNotOptimize(read);
    }
    state.SetItemsProcessed(state.iterations() * rows());
}
BENCHMARK(BM_TableFromRow)->Unit(benchmark::kMillisecond);

void BM_BareSqliteSteps(benchmark::State& state) {
    auto& f = fixture();
    auto c = f.pool->acquire();
    Bare bare(**c);
    for (auto _ : state) {
        auto read = bare.read(f.partie_id);
        if (read.size() != static_cast<std::size_t>(rows())) state.SkipWithError("row count");
        benchmark::DoNotOptimize(read);
    }
    state.SetItemsProcessed(state.iterations() * rows());
}
BENCHMARK(BM_BareSqliteSteps)->Unit(benchmark::kMillisecond);

void print_ratio(int repetitions) {
    auto& f = fixture();
    auto c = f.pool->acquire();
    Bare bare(**c);
    bench::print_ratio(("table_from_row / bare sqlite3, " + std::to_string(rows()) + " rows").c_str(), repetitions,
                       2.0, [&] { benchmark::DoNotOptimize(read_records(**c, f.partie_id)); },
                       [&] { benchmark::DoNotOptimize(bare.read(f.partie_id)); });
}

}  // namespace

int main(int argc, char** argv) {
    const int repetitions = bench::initialize(argc, argv, 30);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    print_ratio(repetitions);
    return 0;
}
