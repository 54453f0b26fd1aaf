// Tournament archive of 1000 participants, 10 rounds and 5000 tables, against
// bare versions of the same work (bench/bare.hpp), checked before timing to
// store and read what the program does:
//   import: the text read into records, the marker and the signature checked,
//   then in one immediate transaction the tournament, its participants, their
//   ids read back by number, the rounds and the tables with their sides mapped
//     - against our reader and compact writer, then bare statements
//     - against RapidJSON reading the text and writing the signed bytes, then bare statements
//   export: in one read transaction the tournament, its participants, rounds
//   and tables, every column read; sides turned into numbers; signed; pretty text
//     - against bare reads, then our compact and pretty writers
//     - against bare reads, then RapidJSON's writers
// Prints the four ratios (target <= 2 each), measured in interleaved
// repetitions (--repetitions=N, 7 by default). --smoke: a tiny archive, each
// benchmark once.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <unordered_map>

#include "bare.hpp"
#include "db/migrate.hpp"
#include "db/pool.hpp"
#include "rapidjson_archive.hpp"
#include "services/import_export_service.hpp"
#include "services/rfc3339.hpp"
#include "support.hpp"

namespace {

// With participants, rounds and tables per round at their larger values, 10 rounds of 500 tables
// give the 5000 tables of the full archive.
int participants() {
    return bench::size(1000, 8);
}
int rounds() {
    return bench::size(10, 2);
}
int tables_per_round() {
    return bench::size(500, 2);
}

// Participants are numbered 1 to n and every tenth one (i % 10 == 0) gets a lot. Each table takes
// four numbers in a row from base = (4t + p) % n, wrapping past n: with n = 1000, p = 1, t = 0,
// base is 1, side A {2, 3}, side B {4, 5}; with n = 8, p = 1, t = 1, base is 5, side A {6, 7},
// side B {8, 1}. Every number stays within 1 to n.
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
        a.participants.push_back(
            {.numero = i,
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
    // The signature is set last, once every other field of the archive is filled.
    a.meta.signature = dv::archive_signature(a);
    return a;
}

// Shared state for every run: a temporary database holding the archive imported once, so exports
// have a tournament to read, and the archive's pretty text for imports. archive is declared before
// text because members are initialised in declaration order and text is written from archive.
struct Fixture {
    std::filesystem::path dir;
    std::string file;
    std::optional<dv::db::DbPool> pool;
    dv::ConcoursExport archive = make_archive();
    std::string text = dv::concours_export_to_pretty_json(archive);
    std::int64_t exported_id = 0;

    Fixture() {
        // mkdtemp replaces the XXXXXX in the buffer in place and returns null on failure, which
        // aborts.
        std::string tmpl = (std::filesystem::temp_directory_path() / "dv-bench-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) std::abort();
        dir = tmpl;
        file = (dir / "belote.db").string();
        std::ofstream(file).close();
        auto p = dv::db::DbPool::open(file);
        if (!p || !dv::db::run_migrations(*p)) std::abort();
        // The pool is optional so that it can be set only after open and migrations succeed, and
        // closed before the directory is removed.
        pool.emplace(std::move(*p));
        auto id = dv::import_concours_archive(*pool, archive);
        if (!id) std::abort();
        exported_id = *id;
    }
    ~Fixture() {
        // Connections are closed before the files go; an error from remove_all lands in ec and is
        // ignored.
        pool.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

// A function-local static: built on first use, shared by main and every benchmark, destroyed at
// exit.
Fixture& fixture() {
    static Fixture f;
    return f;
}

// ---- import

std::int64_t import_archive(Fixture& f) {
    // The program's own path: its reader, then its import into the fixture's database.
    auto read = dv::concours_export_from_json(f.text);
    if (!read) std::abort();
    auto id = dv::import_concours_archive(*f.pool, std::move(*read));
    if (!id) std::abort();
    return *id;
}

// The baselines sign with a key of their own, as long as the archive key: the same
// work, checked against what that key gives the fixture's archive.
constexpr std::string_view kBaselineKey = "baseline-key-28-characters!!";
// Keeps the baseline key's length equal to the archive key's, so the HMAC work is the same.
static_assert(kBaselineKey.size() == 28);

// Takes the archive by value, so clearing the signature leaves the caller's copy alone.
std::string baseline_signature_of(dv::ConcoursExport a) {
    a.meta.signature.clear();
    return dv::hmac_sha256_hex(kBaselineKey, dv::concours_export_to_json(a));
}

// The marker, then the signature over the compact bytes written by `compact`
// with the signature left empty (in place, as the program writes it without a copy).
template <class Compact>
void verify(dv::ConcoursExport& a, Compact&& compact) {
    // Computed once from the fixture's archive; a reader that drops or changes any field writes
    // other compact bytes, gets another hash and aborts here.
    static const std::string expected = baseline_signature_of(fixture().archive);
    if (a.meta.format != dv::kArchiveFormat) std::abort();
    // The signature is moved out, cleared (a moved-from string is left unspecified) and restored
    // after hashing, so the bytes are written with an empty signature, as they are when signed.
    std::string signature = std::move(a.meta.signature);
    a.meta.signature.clear();
    if (dv::hmac_sha256_hex(kBaselineKey, compact(a)) != expected) std::abort();
    a.meta.signature = std::move(signature);
}

// Turns participant numbers into row ids written as a list: numbers {2, 3} with 2 → 42 and 3 → 43
// give "[42,43]". ids.at throws on a number that was never stored.
std::string side_text(const std::vector<std::int64_t>& numeros,
                      const std::map<std::int64_t, std::int64_t>& ids) {
    std::string out = "[";
    for (std::size_t i = 0; i < numeros.size(); ++i) {
        if (i) out += ',';
        out += std::to_string(ids.at(numeros[i]));
    }
    return out + "]";
}

// The import's storage on bare statements, prepared once.
class BareStore {
  public:
    // Each statement is prepared once here and reused by every store call, so preparation stays
    // outside the timed loop.
    explicit BareStore(const std::string& file)
        : db_(file),
          concours_(
              db_,
              "INSERT INTO concours (nom, lieu, date, nb_parties, min_points_equipe, "
              "donnes_par_partie, "
              "points_par_tour, total_points_table, mode_participation, mode_tirage, reglement, "
              "inscriptions_bloquees) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
          participant_(db_,
                       "INSERT INTO participants (numero, nom, joueur1, joueur2, lot, concours_id) "
                       "VALUES (?, ?, ?, ?, ?, ?)"),
          numeros_(db_, "SELECT id, numero FROM participants WHERE concours_id = ?",
                   {"id", "numero"}),
          partie_(db_, "INSERT INTO parties (concours_id, numero, etat) VALUES (?, ?, ?)"),
          table_(db_,
                 "INSERT INTO tables (concours_id, partie_id, numero, equipe_a, equipe_b, score_a, "
                 "score_b, etat) "
                 "VALUES (?, ?, ?, ?, ?, ?, ?, ?)") {}

    std::int64_t store(const dv::ConcoursExport& a) {
        // IMMEDIATE takes the write lock at the start, so the whole import is one write
        // transaction.
        bench::exec(db_, "BEGIN IMMEDIATE");
        const auto& k = a.concours;
        concours_
            .start(k.nom, k.lieu, k.date, k.nb_parties, k.min_points_equipe, k.donnes_par_partie,
                   k.points_par_tour, k.total_points_table, k.mode_participation, k.mode_tirage,
                   k.reglement, k.inscriptions_bloquees)
            .run();
        // The connection's last inserted row id is the new tournament's id; each call adds a new
        // tournament.
        const std::int64_t concours_id = sqlite3_last_insert_rowid(db_);
        for (const auto& p : a.participants)
            participant_.start(p.numero, p.nom, p.joueur1, p.joueur2, p.lot, concours_id).run();
        // Read back inside the same transaction: column 1 (numero) maps to column 0 (id), for the
        // table sides below.
        std::map<std::int64_t, std::int64_t> id_by_numero;
        numeros_.start(concours_id);
        while (numeros_.next()) id_by_numero[numeros_.integer(1)] = numeros_.integer(0);
        if (!numeros_.ok()) std::abort();
        for (const auto& partie : a.parties) {
            // Each round is inserted before its tables, which need its row id.
            partie_.start(concours_id, partie.numero, partie.etat).run();
            const std::int64_t partie_id = sqlite3_last_insert_rowid(db_);
            for (const auto& t : partie.tables)
                table_
                    .start(concours_id, partie_id, t.numero, side_text(t.equipe_a, id_by_numero),
                           side_text(t.equipe_b, id_by_numero), t.score_a, t.score_b, t.etat)
                    .run();
        }
        bench::exec(db_, "COMMIT");
        return concours_id;
    }

  private:
    bench::BareDb db_;
    bench::BareQuery concours_, participant_, numeros_, partie_, table_;
};

// Our reader and compact writer, then bare statements: only the storage differs from
// import_archive.
std::int64_t bare_import(Fixture& f, BareStore& store) {
    auto read = dv::concours_export_from_json(f.text);
    if (!read) std::abort();
    verify(*read, [](const dv::ConcoursExport& a) { return dv::concours_export_to_json(a); });
    return store.store(*read);
}

// RapidJSON reads the text and writes the signed bytes; storage is the same BareStore.
std::int64_t library_import(Fixture& f, BareStore& store) {
    auto read = bench::rj::read_archive(f.text);
    if (!read) std::abort();
    verify(*read, [](const dv::ConcoursExport& a) { return bench::rj::compact(a); });
    return store.store(*read);
}

// ---- export

dv::ConcoursExport export_records(Fixture& f, std::int64_t id) {
    // An export that fails aborts the run.
    auto a = dv::export_concours_archive(*f.pool, id);
    if (!a) std::abort();
    return std::move(*a);
}

std::string export_archive(Fixture& f) {
    return dv::concours_export_to_pretty_json(export_records(f, f.exported_id));
}

// The export's reads on bare statements, every column of the program's
// records read, in one read transaction; ids turned into numbers.
class BareReads {
  public:
    // Every column named is read in read(), including those the archive leaves out, so the work
    // matches reading whole rows.
    explicit BareReads(const std::string& file)
        : db_(file),
          concours_(db_, "SELECT * FROM concours WHERE id = ?",
                    {"nom", "lieu", "date", "nb_parties", "min_points_equipe", "donnes_par_partie",
                     "points_par_tour", "total_points_table", "mode_participation", "mode_tirage",
                     "reglement", "inscriptions_bloquees", "id", "created_at", "updated_at"}),
          participants_(db_, "SELECT * FROM participants WHERE concours_id = ? ORDER BY numero ASC",
                        {"id", "numero", "nom", "joueur1", "joueur2", "lot", "concours_id"}),
          parties_(db_, "SELECT * FROM parties WHERE concours_id = ? ORDER BY numero ASC",
                   {"id", "numero", "etat", "concours_id", "created_at", "updated_at"}),
          tables_(db_, "SELECT * FROM tables WHERE partie_id = ? ORDER BY numero ASC",
                  {"numero", "equipe_a", "equipe_b", "score_a", "score_b", "etat", "id",
                   "concours_id", "partie_id"}) {}

    dv::ConcoursExport read(std::int64_t id) {
        dv::ConcoursExport out;
        bench::exec(db_, "BEGIN");
        auto& q = concours_;
        // The one tournament row must exist; columns 12 to 14 are read and dropped so every column
        // is read.
        if (!q.start(id).next()) std::abort();
        out.concours = {.nom = q.text(0),
                        .lieu = q.opt_text(1),
                        .date = q.text(2),
                        .nb_parties = q.integer(3),
                        .min_points_equipe = q.integer(4),
                        .donnes_par_partie = q.integer(5),
                        .points_par_tour = q.integer(6),
                        .total_points_table = q.integer(7),
                        .mode_participation = q.text(8),
                        .mode_tirage = q.text(9),
                        .reglement = q.opt_text(10),
                        .inscriptions_bloquees = q.integer(11)};
        (void)q.integer(12), (void)q.opt_text(13), (void)q.opt_text(14);
        // Stepped to its end so the statement completes before the next query.
        while (q.next()) {
        }
        // Row id to participant number, to turn stored sides back into numbers.
        std::unordered_map<std::int64_t, std::int64_t> numero_by_id;
        participants_.start(id);
        while (participants_.next()) {
            auto& p = participants_;
            numero_by_id.emplace(p.integer(0), p.integer(1));
            out.participants.push_back({.numero = p.integer(1),
                                        .nom = p.opt_text(2),
                                        .joueur1 = p.opt_text(3),
                                        .joueur2 = p.opt_text(4),
                                        .lot = p.opt_text(5)});
            (void)p.integer(6);
        }
        std::vector<std::int64_t> ids;
        // Reuses one vector for parsing each side; the lambda returns it by value, so every table
        // gets its own copy. numero_by_id.at throws on an id with no participant.
        auto numeros = [&](const std::string& side) {
            if (!bench::read_side(side, ids)) std::abort();
            for (std::int64_t& n : ids) n = numero_by_id.at(n);
            return ids;
        };
        parties_.start(id);
        while (parties_.next()) {
            auto& p = parties_;
            dv::ExportPartie partie{.numero = p.integer(1), .etat = p.text(2), .tables = {}};
            (void)p.integer(3), (void)p.opt_text(4), (void)p.opt_text(5);
            // Column 0 is the round's row id; its tables are read while the round query is still
            // stepping.
            tables_.start(p.integer(0));
            while (tables_.next()) {
                auto& t = tables_;
                partie.tables.push_back({.numero = t.integer(0),
                                         .equipe_a = numeros(t.text(1)),
                                         .equipe_b = numeros(t.text(2)),
                                         .score_a = t.opt_integer(3),
                                         .score_b = t.opt_integer(4),
                                         .etat = t.text(5)});
                (void)t.integer(6), (void)t.integer(7), (void)t.integer(8);
            }
            out.parties.push_back(std::move(partie));
        }
        // Statement errors are checked after the read transaction ends, for all four queries.
        bench::exec(db_, "COMMIT");
        for (bench::BareQuery* r : {&concours_, &participants_, &parties_, &tables_})
            if (!r->ok()) std::abort();
        // The export time is taken when the read ends; the signature stays empty until
        // sign_and_write.
        out.meta = {.format = std::string(dv::kArchiveFormat),
                    .version = "1.0",
                    .schema_version = 1u,
                    .exported_at = dv::rfc3339_utc_now(),
                    .logiciel = "Donnevale",
                    .signature = ""};
        return out;
    }

  private:
    bench::BareDb db_;
    bench::BareQuery concours_, participants_, parties_, tables_;
};

// Signed over the compact bytes, then written pretty.
template <class Compact, class Pretty>
std::string sign_and_write(dv::ConcoursExport a, Compact&& compact, Pretty&& pretty) {
    // The archive is taken by value and its signature is still empty, so the compact bytes are
    // those of the unsigned archive.
    a.meta.signature = dv::hmac_sha256_hex(kBaselineKey, compact(a));
    return pretty(a);
}

std::string bare_export(Fixture& f, BareReads& reads) {
    return sign_and_write(
        reads.read(f.exported_id),
        [](const dv::ConcoursExport& a) { return dv::concours_export_to_json(a); },
        [](const dv::ConcoursExport& a) { return dv::concours_export_to_pretty_json(a); });
}

std::string library_export(Fixture& f, BareReads& reads) {
    return sign_and_write(
        reads.read(f.exported_id),
        [](const dv::ConcoursExport& a) { return bench::rj::compact(a); },
        [](const dv::ConcoursExport& a) { return bench::rj::pretty(a); });
}

// ---- Google Benchmark runs: the parts of each ratio

void BM_Import(benchmark::State& state) {
    // Each iteration imports the whole archive again into the same database.
    for (auto _ : state) import_archive(fixture());
}
BENCHMARK(BM_Import)->Unit(benchmark::kMillisecond);

void BM_ImportBare(benchmark::State& state) {
    // Statements are prepared before the loop, outside the timing.
    BareStore store(fixture().file);
    for (auto _ : state) bare_import(fixture(), store);
}
BENCHMARK(BM_ImportBare)->Unit(benchmark::kMillisecond);

void BM_ImportRapidJson(benchmark::State& state) {
    BareStore store(fixture().file);
    for (auto _ : state) library_import(fixture(), store);
}
BENCHMARK(BM_ImportRapidJson)->Unit(benchmark::kMillisecond);

void BM_Export(benchmark::State& state) {
    // DoNotOptimize keeps the written text from being dropped unused.
    for (auto _ : state) benchmark::DoNotOptimize(export_archive(fixture()));
}
BENCHMARK(BM_Export)->Unit(benchmark::kMillisecond);

void BM_ExportBare(benchmark::State& state) {
    BareReads reads(fixture().file);
    for (auto _ : state) benchmark::DoNotOptimize(bare_export(fixture(), reads));
}
BENCHMARK(BM_ExportBare)->Unit(benchmark::kMillisecond);

void BM_ExportRapidJson(benchmark::State& state) {
    BareReads reads(fixture().file);
    for (auto _ : state) benchmark::DoNotOptimize(library_export(fixture(), reads));
}
BENCHMARK(BM_ExportRapidJson)->Unit(benchmark::kMillisecond);

// The archive of a tournament, the moment of its export aside.
dv::ConcoursExport timeless(dv::ConcoursExport a) {
    a.meta = {};
    return a;
}

}  // namespace

int main(int argc, char** argv) {
    // Returns the repetitions for the ratios, 7 when --repetitions is not given.
    const int repetitions = bench::initialize(argc, argv, 7);
    auto& f = fixture();
    BareStore store(f.file);
    BareReads reads(f.file);
    // A baseline that stored or read something else would measure something else.
    const dv::ConcoursExport ours = timeless(export_records(f, f.exported_id));
    auto text_of = [](const std::string& pretty) {
        auto a = dv::concours_export_from_json(pretty);
        if (!a) std::abort();
        return timeless(std::move(*a));
    };
    // Both bare imports run here, adding two tournaments to the database before any timing.
    if (timeless(reads.read(f.exported_id)) != ours || text_of(bare_export(f, reads)) != ours ||
        text_of(library_export(f, reads)) != ours ||
        timeless(export_records(f, bare_import(f, store))) != ours ||
        timeless(export_records(f, library_import(f, store))) != ours) {
        std::fprintf(stderr, "a bare version does not store or read what the program does\n");
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Each ratio compares the program's run, given first, with a baseline, given second, over the
    // repetitions against a target of 2.0.
    bench::print_ratio(
        "archive import / our reader, bare statements     ", repetitions, 2.0,
        [&] { import_archive(f); }, [&] { bare_import(f, store); });
    bench::print_ratio(
        "archive import / RapidJSON, bare statements      ", repetitions, 2.0,
        [&] { import_archive(f); }, [&] { library_import(f, store); });
    bench::print_ratio(
        "archive export / bare reads, our writers         ", repetitions, 2.0,
        [&] { benchmark::DoNotOptimize(export_archive(f)); },
        [&] { benchmark::DoNotOptimize(bare_export(f, reads)); });
    bench::print_ratio(
        "archive export / bare reads, RapidJSON's writers ", repetitions, 2.0,
        [&] { benchmark::DoNotOptimize(export_archive(f)); },
        [&] { benchmark::DoNotOptimize(library_export(f, reads)); });
    return 0;
}
