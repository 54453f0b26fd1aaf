// The archive reader on a generated archive of about 5 MB (pretty layout, as
// the export writes it): typed reading, DOM parse, and the compact writer.
// --smoke: a tiny archive, each benchmark once.
#include <benchmark/benchmark.h>

#include <string>

#include "json/json.hpp"
#include "json/record.hpp"
#include "services/import_export_service.hpp"
#include "support.hpp"

namespace {

using dv::ConcoursExport;
using dv::ExportParticipant;
using dv::ExportPartie;
using dv::ExportTable;

ConcoursExport make_archive() {
    ConcoursExport e;
    e.meta = {.format = "donnevale-export",
              .version = "1.0",
              .schema_version = 1,
              .exported_at = "2025-03-14T09:26:53.589793200+00:00",
              .logiciel = "Donnevale",
              .signature = std::string(64, 'a')};
    e.concours.nom = "Grand concours de la fête d'été";
    e.concours.lieu = "Salle des fêtes";
    e.concours.date = "2025-07-14";
    e.concours.nb_parties = 24;
    e.concours.total_points_table = 1000;
    e.concours.mode_participation = "equipes";
    e.concours.mode_tirage = "classement";
    const int participants = bench::size(2000, 8);
    for (int i = 1; i <= participants; ++i) {
        ExportParticipant p;
        p.numero = i;
        p.joueur1 = "Joueur numéro " + std::to_string(i);
        p.joueur2 = "Partenaire \"" + std::to_string(i * 7) + "\"";
        if (i % 10 == 0) p.lot = "Panier garni";
        e.participants.push_back(std::move(p));
    }
    for (int n = 1; n <= bench::size(24, 2); ++n) {
        ExportPartie partie;
        partie.numero = n;
        partie.etat = "finished";
        for (int t = 1; t <= participants / 2; ++t) {
            ExportTable table;
            table.numero = t;
            table.equipe_a = {2 * t - 1};
            table.equipe_b = {2 * t};
            table.score_a = 1000 - t % 300;
            table.score_b = t % 300;
            table.etat = "finished";
            partie.tables.push_back(std::move(table));
        }
        e.parties.push_back(std::move(partie));
    }
    return e;
}

const std::string& archive_text() {
    static const std::string text = dv::json::to_pretty(dv::json::to_value(make_archive()));
    return text;
}

void BM_ReadArchiveRecords(benchmark::State& state) {
    const std::string& text = archive_text();
    for (auto _ : state) {
        auto r = dv::json::from_json<ConcoursExport>(text);
        if (!r) state.SkipWithError(r.error().message.c_str());
        benchmark::DoNotOptimize(r);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    state.counters["bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_ReadArchiveRecords)->Unit(benchmark::kMillisecond);

void BM_ParseValue(benchmark::State& state) {
    const std::string& text = archive_text();
    for (auto _ : state) {
        auto v = dv::json::parse(text);
        if (!v) state.SkipWithError(v.error().message.c_str());
        benchmark::DoNotOptimize(v);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseValue)->Unit(benchmark::kMillisecond);

void BM_ValidateUtf8(benchmark::State& state) {
    const std::string& text = archive_text();
    for (auto _ : state) benchmark::DoNotOptimize(dv::json::is_valid_utf8(text));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ValidateUtf8)->Unit(benchmark::kMillisecond);

void BM_WriteCompact(benchmark::State& state) {
    const ConcoursExport archive = make_archive();
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::string out = dv::json::to_compact(dv::json::to_value(archive));
        bytes = out.size();
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_WriteCompact)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    bench::initialize(argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
