// Tournament archive of 1000 participants, 10 rounds and 5000 tables.
// The import (read, verify, store in one transaction) against the same read
// and signature check followed by a bare prepared-insert loop of the same rows
// in one transaction; the export (reads, translation, signing, pretty
// encoding) against bare reads of the same columns, the same translation,
// signature and encoding. Prints both ratios at the end, measured in
// interleaved repetitions. --smoke: a tiny archive, each benchmark once.

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <unordered_map>

#include "db/migrate.hpp"
#include "db/pool.hpp"
#include "services/import_export_service.hpp"
#include "support.hpp"

namespace {

int participants() { return bench::size(1000, 8); }
int rounds() { return bench::size(10, 2); }
int tables_per_round() { return bench::size(500, 2); }

dv::ConcoursExport make_archive() {
    dv::ConcoursExport a;
    a.meta = {.format = std::string(dv::kArchiveFormat),
              .version = "1.0",
              .schema_version = 1u,
              .exported_at = "2026-01-01T00:00:00+00:00",
              .logiciel = "Donnevale",
              .signature = ""};
    a.concours = {.nom = "Banc d'essai",
                  .lieu = "Salle",
                  .date = "2026-01-01",
                  .nb_parties = rounds(),
                  .min_points_equipe = 0,
                  .donnes_par_partie = 12,
                  .points_par_tour = 162,
                  .total_points_table = 1000,
                  .mode_participation = "individuel",
                  .mode_tirage = "classement",
                  .reglement = std::nullopt,
                  .inscriptions_bloquees = 1};
    const std::int64_t n = participants();
    for (int i = 1; i <= n; ++i)
        a.participants.push_back({.numero = i,
                                  .nom = "Joueur " + std::to_string(i),
                                  .joueur1 = std::nullopt,
                                  .joueur2 = std::nullopt,
                                  .lot = i % 10 ? std::nullopt : std::optional<std::string>("Lot")});
    for (int p = 1; p <= rounds(); ++p) {
        dv::ExportPartie partie{.numero = p, .etat = "finished", .tables = {}};
        for (int t = 0; t < tables_per_round(); ++t) {
            std::int64_t base = (4 * t + p) % n;
            partie.tables.push_back({.numero = t + 1,
                                     .equipe_a = {base + 1, (base + 1) % n + 1},
                                     .equipe_b = {(base + 2) % n + 1, (base + 3) % n + 1},
                                     .score_a = 600,
                                     .score_b = 400,
                                     .etat = "finished"});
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

// The same read and signature check, then the same rows through bare prepared
// statements in one transaction, every column bound, the table sides mapped
// from numbers back to ids.
// The text is bound without a copy: it must outlive the step, so a plain string
// must not pass through a temporary optional.
void bind_text(sqlite3_stmt* s, int i, const std::string& v) {
    sqlite3_bind_text(s, i, v.c_str(), static_cast<int>(v.size()), SQLITE_STATIC);
}

void bind_text(sqlite3_stmt* s, int i, const std::optional<std::string>& v) {
    if (v)
        bind_text(s, i, *v);
    else
        sqlite3_bind_null(s, i);
}

void bind_int(sqlite3_stmt* s, int i, const std::optional<std::int64_t>& v) {
    if (v)
        sqlite3_bind_int64(s, i, *v);
    else
        sqlite3_bind_null(s, i);
}

std::string side_text(const std::vector<std::int64_t>& numeros, const std::map<std::int64_t, std::int64_t>& ids) {
    std::string out = "[";
    for (std::size_t i = 0; i < numeros.size(); ++i) {
        if (i) out += ',';
        out += std::to_string(ids.at(numeros[i]));
    }
    return out + "]";
}

void bare_import(Fixture& f) {
    auto read = dv::concours_export_from_json(f.text);
    if (!read || read->meta.format != dv::kArchiveFormat) std::abort();
    const dv::ConcoursExport& archive = *read;
    dv::ConcoursExport unsigned_copy = archive;
    unsigned_copy.meta.signature.clear();
    if (dv::compute_signature(dv::concours_export_to_json(unsigned_copy)) != archive.meta.signature) std::abort();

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
    const auto& k = archive.concours;
    bind_text(c, 1, k.nom);
    bind_text(c, 2, k.lieu);
    bind_text(c, 3, k.date);
    const std::int64_t numbers[] = {k.nb_parties, k.min_points_equipe, k.donnes_par_partie, k.points_par_tour,
                                    k.total_points_table};
    for (int i = 0; i < 5; ++i) sqlite3_bind_int64(c, 4 + i, numbers[i]);
    bind_text(c, 9, k.mode_participation);
    bind_text(c, 10, k.mode_tirage);
    bind_text(c, 11, k.reglement);
    sqlite3_bind_int64(c, 12, k.inscriptions_bloquees);
    check(sqlite3_step(c));
    const std::int64_t concours_id = sqlite3_last_insert_rowid(db);
    std::map<std::int64_t, std::int64_t> id_by_numero;
    for (const auto& p : archive.participants) {
        sqlite3_bind_int64(pa, 1, p.numero);
        bind_text(pa, 2, p.nom);
        bind_text(pa, 3, p.joueur1);
        bind_text(pa, 4, p.joueur2);
        bind_text(pa, 5, p.lot);
        sqlite3_bind_int64(pa, 6, concours_id);
        check(sqlite3_step(pa));
        sqlite3_reset(pa);
        id_by_numero[p.numero] = sqlite3_last_insert_rowid(db);
    }
    for (const auto& partie : archive.parties) {
        sqlite3_bind_int64(pt, 1, concours_id);
        sqlite3_bind_int64(pt, 2, partie.numero);
        bind_text(pt, 3, partie.etat);
        check(sqlite3_step(pt));
        sqlite3_reset(pt);
        const std::int64_t partie_id = sqlite3_last_insert_rowid(db);
        for (const auto& table : partie.tables) {
            const std::string a = side_text(table.equipe_a, id_by_numero);
            const std::string b = side_text(table.equipe_b, id_by_numero);
            sqlite3_bind_int64(t, 1, concours_id);
            sqlite3_bind_int64(t, 2, partie_id);
            sqlite3_bind_int64(t, 3, table.numero);
            sqlite3_bind_text(t, 4, a.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(t, 5, b.c_str(), -1, SQLITE_TRANSIENT);
            bind_int(t, 6, table.score_a);
            bind_int(t, 7, table.score_b);
            bind_text(t, 8, table.etat);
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

std::optional<std::string> column_text(sqlite3_stmt* s, int i) {
    if (sqlite3_column_type(s, i) == SQLITE_NULL) return std::nullopt;
    return std::string(reinterpret_cast<const char*>(sqlite3_column_text(s, i)),
                       static_cast<std::size_t>(sqlite3_column_bytes(s, i)));
}

std::optional<std::int64_t> column_int(sqlite3_stmt* s, int i) {
    if (sqlite3_column_type(s, i) == SQLITE_NULL) return std::nullopt;
    return sqlite3_column_int64(s, i);
}

std::vector<std::int64_t> numeros_of(sqlite3_stmt* s, int i, const std::unordered_map<std::int64_t, std::int64_t>& numero_by_id) {
    std::vector<std::int64_t> out;
    const char* p = reinterpret_cast<const char*>(sqlite3_column_text(s, i));
    if (p == nullptr || *p != '[') std::abort();
    ++p;
    while (*p != 0 && *p != ']') {
        char* end = nullptr;
        out.push_back(numero_by_id.at(std::strtoll(p, &end, 10)));
        p = *end == ',' ? end + 1 : end;
    }
    return out;
}

// Bare reads of the same columns, the same translation of ids to numbers,
// then the same signature and encoding of what they give.
dv::ConcoursExport bare_archive(Fixture& f) {
    sqlite3* db = f.bare;
    dv::ConcoursExport out;
    sqlite3_stmt* s;
    check(sqlite3_prepare_v2(db,
                             "SELECT nom, lieu, date, nb_parties, min_points_equipe, donnes_par_partie, "
                             "points_par_tour, total_points_table, mode_participation, mode_tirage, reglement, "
                             "inscriptions_bloquees FROM concours WHERE id = ?",
                             -1, &s, nullptr));
    sqlite3_bind_int64(s, 1, f.exported_id);
    if (sqlite3_step(s) != SQLITE_ROW) std::abort();
    out.concours = {.nom = column_text(s, 0).value_or(""),
                    .lieu = column_text(s, 1),
                    .date = column_text(s, 2).value_or(""),
                    .nb_parties = sqlite3_column_int64(s, 3),
                    .min_points_equipe = sqlite3_column_int64(s, 4),
                    .donnes_par_partie = sqlite3_column_int64(s, 5),
                    .points_par_tour = sqlite3_column_int64(s, 6),
                    .total_points_table = sqlite3_column_int64(s, 7),
                    .mode_participation = column_text(s, 8).value_or(""),
                    .mode_tirage = column_text(s, 9).value_or(""),
                    .reglement = column_text(s, 10),
                    .inscriptions_bloquees = sqlite3_column_int64(s, 11)};
    sqlite3_finalize(s);
    check(sqlite3_prepare_v2(db,
                             "SELECT id, numero, nom, joueur1, joueur2, lot FROM participants WHERE concours_id = ? "
                             "ORDER BY numero",
                             -1, &s, nullptr));
    sqlite3_bind_int64(s, 1, f.exported_id);
    std::unordered_map<std::int64_t, std::int64_t> numero_by_id;
    while (sqlite3_step(s) == SQLITE_ROW) {
        numero_by_id.emplace(sqlite3_column_int64(s, 0), sqlite3_column_int64(s, 1));
        out.participants.push_back({.numero = sqlite3_column_int64(s, 1),
                                    .nom = column_text(s, 2),
                                    .joueur1 = column_text(s, 3),
                                    .joueur2 = column_text(s, 4),
                                    .lot = column_text(s, 5)});
    }
    sqlite3_finalize(s);
    sqlite3_stmt* tables;
    check(sqlite3_prepare_v2(db, "SELECT numero, equipe_a, equipe_b, score_a, score_b, etat FROM tables "
                                 "WHERE partie_id = ? ORDER BY numero", -1, &tables, nullptr));
    check(sqlite3_prepare_v2(db, "SELECT id, numero, etat FROM parties WHERE concours_id = ? ORDER BY numero", -1,
                             &s, nullptr));
    sqlite3_bind_int64(s, 1, f.exported_id);
    while (sqlite3_step(s) == SQLITE_ROW) {
        dv::ExportPartie partie{.numero = sqlite3_column_int64(s, 1), .etat = column_text(s, 2).value_or(""), .tables = {}};
        sqlite3_bind_int64(tables, 1, sqlite3_column_int64(s, 0));
        while (sqlite3_step(tables) == SQLITE_ROW) {
            partie.tables.push_back({.numero = sqlite3_column_int64(tables, 0),
                                     .equipe_a = numeros_of(tables, 1, numero_by_id),
                                     .equipe_b = numeros_of(tables, 2, numero_by_id),
                                     .score_a = column_int(tables, 3),
                                     .score_b = column_int(tables, 4),
                                     .etat = column_text(tables, 5).value_or("")});
        }
        sqlite3_reset(tables);
        out.parties.push_back(std::move(partie));
    }
    sqlite3_finalize(s);
    sqlite3_finalize(tables);
    out.meta = f.archive.meta;
    out.meta.signature.clear();
    out.meta.signature = dv::compute_signature(dv::concours_export_to_json(out));
    return out;
}

void bare_export(Fixture& f) { benchmark::DoNotOptimize(dv::concours_export_to_pretty_json(bare_archive(f))); }

void BM_Import(benchmark::State& state) {
    for (auto _ : state) import_archive(fixture());
}
BENCHMARK(BM_Import)->Unit(benchmark::kMillisecond);

void BM_ImportBareInserts(benchmark::State& state) {
    for (auto _ : state) bare_import(fixture());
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

}  // namespace

int main(int argc, char** argv) {
    const int repetitions = bench::initialize(argc, argv, 7);
    // The bare export must read back what the export gives, the moment of the export aside.
    auto& f = fixture();
    auto ours = dv::export_concours_archive(*f.pool, f.exported_id);
    if (!ours) std::abort();
    dv::ConcoursExport bare = bare_archive(f);
    ours->meta = bare.meta = {};
    if (!(*ours == bare)) {
        std::fprintf(stderr, "the bare export does not read what the export gives\n");
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    bench::print_ratio("archive import / read, verify and bare inserts", repetitions, 2.0, [&] { import_archive(f); },
                       [&] { bare_import(f); });
    bench::print_ratio("archive export / bare reads, signature and encoding", repetitions, 2.0,
                       [&] { export_archive(f); }, [&] { bare_export(f); });
    return 0;
}
