// Rows read into records, against bare sqlite3 loops doing the same work:
// columns found by name (once), each value's type checked, texts checked
// as UTF-8 (by GLib, not by our reader), the same records filled.
//   10 000 rows of `tables`, get_tables_by_partie            target: <= 2x the bare loop
//   the participant list of 256 .. 8192 teams               time a row at each size;
//     per-row time at the largest size / at the smallest    target: <= 1.25 (linear growth)
//     get_participants_by_concours / bare loop, 4096 teams  target: <= 2x
// Each ratio is measured in interleaved repetitions (--repetitions=N, 30 by
// default). --smoke: tiny data, each benchmark once.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "bare.hpp"
#include "db/migrate.hpp"
#include "db/pool.hpp"
#include "models/records.hpp"
#include "services/participants_service.hpp"
#include "services/tables_service.hpp"
#include "support.hpp"

namespace {

int rows() {
    return bench::size(10'000, 20);
}
constexpr const char* kSelectTables =
    "SELECT * FROM tables WHERE partie_id = ? ORDER BY numero ASC";
constexpr const char* kSelectParticipants =
    "SELECT * FROM participants WHERE concours_id = ? ORDER BY numero ASC";

// List sizes of the growth measure; each measure reads the largest size's
// number of rows in all (so many lists of the smaller sizes).
std::vector<int> list_sizes() {
    if (bench::smoke()) return {4, 8};
    return {256, 512, 1024, 2048, 4096, 8192};
}
int ratio_size() {
    return bench::size(4096, 8);
}

struct Fixture {
    std::filesystem::path dir;
    std::optional<dv::db::DbPool> pool;
    std::int64_t partie_id = 0;
    std::vector<std::pair<int, std::int64_t>> lists;  // size, tournament id

    Fixture() {
        std::string tmpl =
            (std::filesystem::temp_directory_path() / "dv-models-bench-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) std::abort();
        dir = tmpl;
        const auto file = dir / "belote.db";
        std::ofstream(file).close();
        auto p = dv::db::DbPool::open(file.string());
        if (!p || !dv::db::run_migrations(*p)) std::abort();
        pool.emplace(std::move(*p));
        auto conn = pool->acquire();
        if (!conn) std::abort();
        auto& c = conn->connection();
        auto tx = c.begin();
        if (!tx) std::abort();
        auto add_concours = [&](const char* mode) {
            if (!c.execute("INSERT INTO concours (nom, date, nb_parties, min_points_equipe, "
                           "donnes_par_partie,"
                           " points_par_tour, total_points_table, mode_participation, mode_tirage)"
                           " VALUES ('Banc', '2026-01-01', 4, 0, 8, 162, 1296, ?, 'aleatoire')",
                           mode))
                std::abort();
            return c.last_insert_rowid();
        };
        const auto concours_id = add_concours("individuel");
        if (!c.execute("INSERT INTO parties (concours_id, numero) VALUES (?, 1)", concours_id))
            std::abort();
        partie_id = c.last_insert_rowid();
        for (int i = 1; i <= rows(); ++i) {
            const std::string a =
                "[" + std::to_string(2 * i) + "," + std::to_string(2 * i + 1) + "]";
            const std::string b =
                "[" + std::to_string(4 * i) + "," + std::to_string(4 * i + 1) + "]";
            const bool scored = i % 4 != 0;
            if (!c.execute("INSERT INTO tables (concours_id, partie_id, numero, equipe_a, equipe_b,"
                           " score_a, score_b, etat) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                           concours_id, partie_id, i, a, b,
                           scored ? std::optional<int>(700) : std::nullopt,
                           scored ? std::optional<int>(596) : std::nullopt,
                           scored ? "finished" : "pending"))
                std::abort();
        }
        // Teams with names of everyday length (past the short-string buffer),
        // accents, and a prize now and then; inserted out of order, as a hall
        // registers them.
        for (int size : list_sizes()) {
            const auto id = add_concours("equipes");
            for (int k = 0; k < size; ++k) {
                const int n = (k * 7919) % size + 1;
                if (!c.execute(
                        "INSERT INTO participants (numero, joueur1, joueur2, lot, concours_id)"
                        " VALUES (?, ?, ?, ?, ?)",
                        n, "Jean-Hélène Dupont " + std::to_string(n),
                        "Marie Lefèvre " + std::to_string(n),
                        n % 10 ? std::nullopt : std::optional<std::string>("Panier garni"), id))
                    std::abort();
            }
            lists.emplace_back(size, id);
        }
        if (!tx->commit()) std::abort();
    }
    ~Fixture() {
        pool.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    std::int64_t list_of(int size) const {
        for (const auto& [n, id] : lists)
            if (n == size) return id;
        std::abort();
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

// ---- ours

std::vector<dv::Table> read_tables(dv::db::Connection& c, std::int64_t partie_id) {
    auto r = dv::get_tables_by_partie(c, partie_id);
    if (!r) std::abort();
    return std::move(*r);
}

std::vector<dv::Participant> read_participants(dv::db::Connection& c, std::int64_t concours_id) {
    auto r = dv::get_participants_by_concours(c, concours_id);
    if (!r) std::abort();
    return std::move(*r);
}

// ---- bare

struct BareTables {
    bench::BareQuery q;
    explicit BareTables(dv::db::Connection& c)
        : q(c.handle(), kSelectTables,
            {"id", "concours_id", "partie_id", "numero", "equipe_a", "equipe_b", "score_a",
             "score_b", "etat"}) {}
    std::vector<dv::Table> read(std::int64_t partie_id) {
        std::vector<dv::Table> out;
        q.start(partie_id);
        while (q.next())
            out.push_back({q.integer(0), q.integer(1), q.integer(2), q.integer(3), q.text(4),
                           q.text(5), q.opt_integer(6), q.opt_integer(7), q.text(8)});
        if (!q.ok()) std::abort();
        return out;
    }
};

struct BareParticipants {
    bench::BareQuery q;
    explicit BareParticipants(dv::db::Connection& c)
        : q(c.handle(), kSelectParticipants,
            {"id", "numero", "nom", "joueur1", "joueur2", "lot", "concours_id"}) {}
    // The list grows as rows come, as the service's does: neither knows the count.
    std::vector<dv::Participant> read(std::int64_t concours_id) {
        std::vector<dv::Participant> out;
        q.start(concours_id);
        while (q.next())
            out.push_back({q.integer(0), q.integer(1), q.opt_text(2), q.opt_text(3), q.opt_text(4),
                           q.opt_text(5), q.integer(6)});
        if (!q.ok()) std::abort();
        return out;
    }
};

// ---- Google Benchmark runs

void BM_TablesByPartie(benchmark::State& state) {
    auto& f = fixture();
    auto c = f.pool->acquire();
    for (auto _ : state) {
        auto read = read_tables(**c, f.partie_id);
        if (read.size() != static_cast<std::size_t>(rows())) state.SkipWithError("row count");
        benchmark::DoNotOptimize(read);
    }
    state.SetItemsProcessed(state.iterations() * rows());
}
BENCHMARK(BM_TablesByPartie)->Unit(benchmark::kMillisecond);

void BM_TablesBareLoop(benchmark::State& state) {
    auto& f = fixture();
    auto c = f.pool->acquire();
    BareTables bare(**c);
    for (auto _ : state) {
        auto read = bare.read(f.partie_id);
        if (read.size() != static_cast<std::size_t>(rows())) state.SkipWithError("row count");
        benchmark::DoNotOptimize(read);
    }
    state.SetItemsProcessed(state.iterations() * rows());
}
BENCHMARK(BM_TablesBareLoop)->Unit(benchmark::kMillisecond);

// Registered in main, once a size: the sizes depend on --smoke.
void BM_ParticipantList(benchmark::State& state, int size) {
    auto& f = fixture();
    auto c = f.pool->acquire();
    const std::int64_t id = f.list_of(size);
    for (auto _ : state) benchmark::DoNotOptimize(read_participants(**c, id));
    state.SetItemsProcessed(state.iterations() * size);
}

void BM_ParticipantsBareLoop(benchmark::State& state) {
    auto& f = fixture();
    auto c = f.pool->acquire();
    BareParticipants bare(**c);
    const std::int64_t id = f.list_of(ratio_size());
    for (auto _ : state) benchmark::DoNotOptimize(bare.read(id));
    state.SetItemsProcessed(state.iterations() * ratio_size());
}
BENCHMARK(BM_ParticipantsBareLoop)->Unit(benchmark::kMicrosecond);

// ---- interleaved ratios

// Microseconds a row for each list size, the sizes taken in turn within each
// repetition; prints them and the ratio of the largest size's to the smallest's.
void print_growth(dv::db::Connection& c, int repetitions) {
    auto& f = fixture();
    const std::vector<int> sizes = list_sizes();
    const int total = sizes.back();
    std::vector<std::vector<double>> per_row(sizes.size());
    std::vector<double> growth;
    for (int r = 0; r < repetitions; ++r) {
        for (std::size_t s = 0; s < sizes.size(); ++s) {
            const std::int64_t id = f.list_of(sizes[s]);
            const double ms = bench::milliseconds([&] {
                for (int read = 0; read < total; read += sizes[s])
                    benchmark::DoNotOptimize(read_participants(c, id));
            });
            per_row[s].push_back(ms * 1000.0 / total);
        }
        growth.push_back(per_row.back().back() / per_row.front().back());
    }
    for (std::size_t s = 0; s < sizes.size(); ++s) {
        const bench::Spread t = bench::spread(per_row[s]);
        std::printf("participant list, %5d teams: min %.3f / median %.3f / max %.3f us a row\n",
                    sizes[s], t.min, t.median, t.max);
    }
    const bench::Spread g = bench::spread(growth);
    std::printf(
        "participant list, time a row at %d / at %d teams: ratio min %.2f / median %.2f / max %.2f "
        "over %d "
        "runs (target <= 1.25)\n",
        sizes.back(), sizes.front(), g.min, g.median, g.max, repetitions);
}

}  // namespace

int main(int argc, char** argv) {
    const int repetitions = bench::initialize(argc, argv, 30);
    auto& f = fixture();
    auto c = f.pool->acquire();
    if (!c) std::abort();
    BareTables bare_tables(**c);
    BareParticipants bare_participants(**c);
    const std::int64_t ratio_list = f.list_of(ratio_size());
    // A baseline that read something else would measure something else.
    if (read_tables(**c, f.partie_id) != bare_tables.read(f.partie_id) ||
        read_participants(**c, ratio_list) != bare_participants.read(ratio_list)) {
        std::fprintf(stderr, "a bare loop does not read what the row readers read\n");
        return 1;
    }

    for (int size : list_sizes())
        benchmark::RegisterBenchmark(("BM_ParticipantList/" + std::to_string(size)).c_str(),
                                     BM_ParticipantList, size)
            ->Unit(benchmark::kMicrosecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    bench::print_ratio(
        ("get_tables_by_partie / bare loop, " + std::to_string(rows()) + " rows").c_str(),
        repetitions, 2.0, [&] { benchmark::DoNotOptimize(read_tables(**c, f.partie_id)); },
        [&] { benchmark::DoNotOptimize(bare_tables.read(f.partie_id)); });
    bench::print_ratio(
        ("get_participants_by_concours / bare loop, " + std::to_string(ratio_size()) + " teams")
            .c_str(),
        repetitions, 2.0, [&] { benchmark::DoNotOptimize(read_participants(**c, ratio_list)); },
        [&] { benchmark::DoNotOptimize(bare_participants.read(ratio_list)); });
    print_growth(**c, repetitions);
    return 0;
}
