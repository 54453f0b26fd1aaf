// Tournament archive of 1000 participants, 10 rounds and 5000 tables.
// The import (read, verify, store in one transaction) against a bare
// prepared-insert loop of the same rows in one transaction; the export
// (reads, translation, signing, pretty encoding) against bare reads of the
// same rows plus the pretty encoding. Prints both ratios at the end.

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>

#include "db/migrate.hpp"
#include "db/pool.hpp"
#include "services/import_export_service.hpp"

namespace {

constexpr int kParticipants = 1000;
constexpr int kRounds = 10;
constexpr int kTablesPerRound = 500;

dv::ConcoursExport make_archive() {
    dv::ConcoursExport a;
    a.meta = {std::string(dv::kArchiveFormat), "1.0", 1u, "2026-01-01T00:00:00+00:00", "Donnevale", ""};
    a.concours = {"Banc d'essai", "Salle", "2026-01-01", kRounds, 0, 12, 162, 1000,
                  "individuel", "classement", std::nullopt, 1};
    for (int i = 1; i <= kParticipants; ++i)
        a.participants.push_back({i, "Joueur " + std::to_string(i), std::nullopt, std::nullopt,
                                  i % 10 ? std::nullopt : std::optional<std::string>("Lot")});
    for (int p = 1; p <= kRounds; ++p) {
        dv::ExportPartie partie{p, "finished", {}};
        for (int t = 0; t < kTablesPerRound; ++t) {
            std::int64_t base = (4 * t + p) % kParticipants;
            partie.tables.push_back({t + 1,
                                     {base + 1, (base + 1) % kParticipants + 1},
                                     {(base + 2) % kParticipants + 1, (base + 3) % kParticipants + 1},
                                     600, 400, "finished"});
        }
        a.parties.push_back(std::move(partie));
    }
    a.meta.signature = dv::compute_signature(dv::concours_export_to_json(a));
    return a;
}

struct Fixture {
    std::filesystem::path dir;
    std::optional<dv::db::DbPool> pool;
    dv::ConcoursExport archive = make_archive();
    std::string text = dv::concours_export_to_pretty_json(archive);
    std::int64_t exported_id = 0;
    sqlite3* bare = nullptr;  // a handle of its own keeps the bare loops free of our layer

    Fixture() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "dv-bench-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) std::abort();
        dir = tmpl;
        auto file = dir / "belote.db";
        std::ofstream(file).close();
        auto p = dv::db::DbPool::open(file.string());
        if (!p || !dv::db::run_migrations(*p)) std::abort();
        pool.emplace(std::move(*p));
        auto id = dv::import_concours_archive(*pool, archive);
        if (!id) std::abort();
        exported_id = *id;
        if (sqlite3_open_v2(file.c_str(), &bare, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) std::abort();
        sqlite3_exec(bare, "PRAGMA foreign_keys = ON", nullptr, nullptr, nullptr);
    }
    ~Fixture() {
        sqlite3_close(bare);
        std::filesystem::remove_all(dir);
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void import_archive(Fixture& f) {
    auto read = dv::concours_export_from_json(f.text);
    if (!read || !dv::import_concours_archive(*f.pool, *read)) std::abort();
}

void check(int rc) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) std::abort();
}

// The same rows through bare prepared statements in one transaction.
void bare_insert(Fixture& f) {
    sqlite3* db = f.bare;
    check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr));
    sqlite3_stmt *c, *pa, *pt, *t;
    check(sqlite3_prepare_v2(db,
                             "INSERT INTO concours (nom, lieu, date, nb_parties, min_points_equipe, donnes_par_partie, "
                             "points_par_tour, total_points_table, mode_participation, mode_tirage, reglement, "
                             "inscriptions_bloquees) VALUES (?,?,?,?,?,?,?,?,?,?,?,?)",
                             -1, &c, nullptr));
    check(sqlite3_prepare_v2(db, "INSERT INTO participants (numero, nom, joueur1, joueur2, lot, concours_id) "
                                 "VALUES (?,?,?,?,?,?)", -1, &pa, nullptr));
    check(sqlite3_prepare_v2(db, "INSERT INTO parties (concours_id, numero, etat) VALUES (?,?,?)", -1, &pt, nullptr));
    check(sqlite3_prepare_v2(db, "INSERT INTO tables (concours_id, partie_id, numero, equipe_a, equipe_b, score_a, "
                                 "score_b, etat) VALUES (?,?,?,?,?,?,?,?)", -1, &t, nullptr));
    const auto& k = f.archive.concours;
    sqlite3_bind_text(c, 1, k.nom.c_str(), -1, SQLITE_STATIC);
    sqlite3_bind_text(c, 3, k.date.c_str(), -1, SQLITE_STATIC);
    for (int i = 4; i <= 8; ++i) sqlite3_bind_int64(c, i, 1);
    sqlite3_bind_text(c, 9, k.mode_participation.c_str(), -1, SQLITE_STATIC);
    sqlite3_bind_text(c, 10, k.mode_tirage.c_str(), -1, SQLITE_STATIC);
    sqlite3_bind_int64(c, 12, 1);
    check(sqlite3_step(c));
    std::int64_t concours_id = sqlite3_last_insert_rowid(db);
    for (const auto& p : f.archive.participants) {
        sqlite3_bind_int64(pa, 1, p.numero);
        sqlite3_bind_text(pa, 2, p.nom->c_str(), -1, SQLITE_STATIC);
        sqlite3_bind_int64(pa, 6, concours_id);
        check(sqlite3_step(pa));
        sqlite3_reset(pa);
    }
    for (const auto& partie : f.archive.parties) {
        sqlite3_bind_int64(pt, 1, concours_id);
        sqlite3_bind_int64(pt, 2, partie.numero);
        sqlite3_bind_text(pt, 3, partie.etat.c_str(), -1, SQLITE_STATIC);
        check(sqlite3_step(pt));
        sqlite3_reset(pt);
        std::int64_t partie_id = sqlite3_last_insert_rowid(db);
        for (const auto& table : partie.tables) {
            std::string a = "[" + std::to_string(table.equipe_a[0]) + "," + std::to_string(table.equipe_a[1]) + "]";
            std::string b = "[" + std::to_string(table.equipe_b[0]) + "," + std::to_string(table.equipe_b[1]) + "]";
            sqlite3_bind_int64(t, 1, concours_id);
            sqlite3_bind_int64(t, 2, partie_id);
            sqlite3_bind_int64(t, 3, table.numero);
            sqlite3_bind_text(t, 4, a.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(t, 5, b.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int64(t, 6, *table.score_a);
            sqlite3_bind_int64(t, 7, *table.score_b);
            sqlite3_bind_text(t, 8, table.etat.c_str(), -1, SQLITE_STATIC);
            check(sqlite3_step(t));
            sqlite3_reset(t);
        }
    }
    check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr));
    for (sqlite3_stmt* s : {c, pa, pt, t}) sqlite3_finalize(s);
}

void export_archive(Fixture& f) {
    auto a = dv::export_concours_archive(*f.pool, f.exported_id);
    if (!a) std::abort();
    benchmark::DoNotOptimize(dv::concours_export_to_pretty_json(*a));
}

// Bare reads of the same rows, then the same encoding of what they give.
void bare_export(Fixture& f) {
    sqlite3* db = f.bare;
    dv::ConcoursExport out;
    sqlite3_stmt* s;
    check(sqlite3_prepare_v2(db, "SELECT * FROM concours WHERE id = ?", -1, &s, nullptr));
    sqlite3_bind_int64(s, 1, f.exported_id);
    check(sqlite3_step(s));
    out.concours.nom = reinterpret_cast<const char*>(sqlite3_column_text(s, 1));
    sqlite3_finalize(s);
    check(sqlite3_prepare_v2(db, "SELECT numero, nom, lot FROM participants WHERE concours_id = ? ORDER BY numero",
                             -1, &s, nullptr));
    sqlite3_bind_int64(s, 1, f.exported_id);
    while (sqlite3_step(s) == SQLITE_ROW) {
        dv::ExportParticipant p{sqlite3_column_int64(s, 0), {}, {}, {}, {}};
        p.nom = reinterpret_cast<const char*>(sqlite3_column_text(s, 1));
        out.participants.push_back(std::move(p));
    }
    sqlite3_finalize(s);
    sqlite3_stmt* tables;
    check(sqlite3_prepare_v2(db, "SELECT numero, equipe_a, equipe_b, score_a, score_b, etat FROM tables "
                                 "WHERE partie_id = ? ORDER BY numero", -1, &tables, nullptr));
    check(sqlite3_prepare_v2(db, "SELECT id, numero, etat FROM parties WHERE concours_id = ? ORDER BY numero", -1,
                             &s, nullptr));
    sqlite3_bind_int64(s, 1, f.exported_id);
    while (sqlite3_step(s) == SQLITE_ROW) {
        dv::ExportPartie partie{sqlite3_column_int64(s, 1), reinterpret_cast<const char*>(sqlite3_column_text(s, 2)), {}};
        sqlite3_bind_int64(tables, 1, sqlite3_column_int64(s, 0));
        while (sqlite3_step(tables) == SQLITE_ROW) {
            dv::ExportTable t{sqlite3_column_int64(tables, 0), {1, 2}, {3, 4}, sqlite3_column_int64(tables, 3),
                              sqlite3_column_int64(tables, 4),
                              reinterpret_cast<const char*>(sqlite3_column_text(tables, 5))};
            benchmark::DoNotOptimize(sqlite3_column_text(tables, 1));
            benchmark::DoNotOptimize(sqlite3_column_text(tables, 2));
            partie.tables.push_back(std::move(t));
        }
        sqlite3_reset(tables);
        out.parties.push_back(std::move(partie));
    }
    sqlite3_finalize(s);
    sqlite3_finalize(tables);
    benchmark::DoNotOptimize(dv::concours_export_to_pretty_json(out));
}

void BM_Import(benchmark::State& state) {
    for (auto _ : state) import_archive(fixture());
}
BENCHMARK(BM_Import)->Unit(benchmark::kMillisecond);

void BM_ImportBareInserts(benchmark::State& state) {
    for (auto _ : state) bare_insert(fixture());
}
BENCHMARK(BM_ImportBareInserts)->Unit(benchmark::kMillisecond);

void BM_Export(benchmark::State& state) {
    for (auto _ : state) export_archive(fixture());
}
BENCHMARK(BM_Export)->Unit(benchmark::kMillisecond);

void BM_ExportBareReads(benchmark::State& state) {
    for (auto _ : state) bare_export(fixture());
}
BENCHMARK(BM_ExportBareReads)->Unit(benchmark::kMillisecond);

// Best of interleaved runs, so both sides of a ratio see the same machine state.
template <class A, class B>
void print_ratio(const char* what, A ours, B bare) {
    using Clock = std::chrono::steady_clock;
    double best_ours = 1e30, best_bare = 1e30;
    for (int i = 0; i < 7; ++i) {
        auto t0 = Clock::now();
        ours(fixture());
        auto t1 = Clock::now();
        bare(fixture());
        auto t2 = Clock::now();
        best_ours = std::min(best_ours, std::chrono::duration<double, std::milli>(t1 - t0).count());
        best_bare = std::min(best_bare, std::chrono::duration<double, std::milli>(t2 - t1).count());
    }
    std::printf("%s: %.2f (ours %.1f ms, bare %.1f ms; target <= 2.00)\n", what, best_ours / best_bare, best_ours,
                best_bare);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    print_ratio("archive import / bare inserts", import_archive, bare_insert);
    print_ratio("archive export / bare reads + encoding", export_archive, bare_export);
    return 0;
}
