// Our JSON reader and writers on a generated archive of about 5 MB (pretty
// layout, as the export writes it), each against an independent library doing
// the same work (bench/rapidjson_archive.hpp; GLib for UTF-8):
//   archive text into its records      our reader / RapidJSON DOM + the same records
//   archive text into a JSON value     json::parse / RapidJSON DOM, both checking UTF-8
//   the text checked as UTF-8          is_valid_utf8 / GLib's g_utf8_validate_len
//   records into the signed text       concours_export_to_json / RapidJSON Writer
//   records into the file's text       concours_export_to_pretty_json / RapidJSON PrettyWriter
// Both writers' bytes and both readers' records are compared before timing.
// Each ratio is measured in interleaved repetitions (--repetitions=N, 15 by
// default; target <= 2 for each); --smoke: a tiny archive, each benchmark once.
#include <benchmark/benchmark.h>
#include <glib.h>

#include <cstdio>
#include <string>

#include "json/json.hpp"
#include "rapidjson_archive.hpp"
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

const ConcoursExport& archive() {
    static const ConcoursExport a = make_archive();
    return a;
}

const std::string& archive_text() {
    static const std::string text = dv::concours_export_to_pretty_json(archive());
    return text;
}

// ---- the work, ours and the library's

ConcoursExport read_ours() {
    auto r = dv::concours_export_from_json(archive_text());
    if (!r) std::abort();
    return std::move(*r);
}

ConcoursExport read_library() {
    auto r = bench::rj::read_archive(archive_text());
    if (!r) std::abort();
    return std::move(*r);
}

dv::json::Value parse_ours() {
    auto v = dv::json::parse(archive_text());
    if (!v) std::abort();
    return std::move(*v);
}

bool parse_library() {
    rapidjson::Document doc;
    doc.Parse<rapidjson::kParseValidateEncodingFlag>(archive_text().data(), archive_text().size());
    benchmark::DoNotOptimize(doc);
    return !doc.HasParseError();
}

bool utf8_ours() {
    return dv::json::is_valid_utf8(archive_text());
}
bool utf8_library() {
    return g_utf8_validate_len(archive_text().data(), archive_text().size(), nullptr);
}

std::string compact_ours() {
    return dv::concours_export_to_json(archive());
}
std::string compact_library() {
    return bench::rj::compact(archive());
}
std::string pretty_ours() {
    return dv::concours_export_to_pretty_json(archive());
}
std::string pretty_library() {
    return bench::rj::pretty(archive());
}

// ---- Google Benchmark runs: the parts of each ratio

template <auto Work>
void BM_Text(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(Work());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * archive_text().size()));
}
BENCHMARK(BM_Text<read_ours>)->Name("BM_ReadArchiveRecords")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Text<read_library>)
    ->Name("BM_ReadArchiveRecordsRapidJson")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Text<parse_ours>)->Name("BM_ParseValue")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Text<parse_library>)->Name("BM_ParseValueRapidJson")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Text<utf8_ours>)->Name("BM_ValidateUtf8")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Text<utf8_library>)->Name("BM_ValidateUtf8Glib")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Text<compact_ours>)->Name("BM_WriteCompact")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Text<compact_library>)
    ->Name("BM_WriteCompactRapidJson")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Text<pretty_ours>)->Name("BM_WritePretty")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Text<pretty_library>)->Name("BM_WritePrettyRapidJson")->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    const int repetitions = bench::initialize(argc, argv);
    // A baseline that read or wrote something else would measure something else.
    if (read_ours() != read_library() || !parse_library() || !utf8_ours() || !utf8_library() ||
        compact_ours() != compact_library() || pretty_ours() != pretty_library() ||
        pretty_ours() != archive_text()) {
        std::fprintf(stderr, "RapidJSON does not read or write what our reader and writers do\n");
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    auto ratio = [&](const char* what, auto ours, auto library) {
        bench::print_ratio(
            what, repetitions, 2.0, [&] { benchmark::DoNotOptimize(ours()); },
            [&] { benchmark::DoNotOptimize(library()); });
    };
    std::printf("archive of %zu bytes:\n", archive_text().size());
    ratio("read into records  ours / RapidJSON", read_ours, read_library);
    ratio("parse into a value ours / RapidJSON", parse_ours, parse_library);
    ratio("UTF-8 check        ours / GLib     ", utf8_ours, utf8_library);
    ratio("compact writing    ours / RapidJSON", compact_ours, compact_library);
    ratio("pretty writing     ours / RapidJSON", pretty_ours, pretty_library);
    return 0;
}
