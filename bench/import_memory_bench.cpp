// Peak memory of the imports against the size of the file they read: a
// tournament archive of 240 MiB made of rows (participants and the tables of
// 100 rounds), one as large made of one long rules text, and participant
// lists whose one name is a 100 MiB field, plain or quoted. Each import runs through the command
// router in a fresh process of its own (this program again, with --child),
// which reports its peak resident size (VmHWM) over the import alone; the
// kinds run in turn. Prints min / median / max of the peak and of peak / file
// size. --smoke: small files, one run each. --archive-mb=N and --field-mb=N
// change the sizes. To profile one import (heaptrack, massif):
// --write-files=DIR writes the files and stops; then run
// `import_memory_bench --child archive|list FILE EMPTY_DIR` under the profiler.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "commands/router.hpp"
#include "db/migrate.hpp"
#include "db/pool.hpp"
#include "json/json.hpp"
#include "services/import_export_service.hpp"
#include "support.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int kRounds = 100;
constexpr int kParticipants = 20000;

// A signed archive of about `bytes` bytes, pretty encoded as the export writes it:
// made of rows (participants and tables), or of one long rules text.
std::string make_archive(std::size_t bytes, bool long_text) {
    dv::ConcoursExport a;
    a.meta = {.format = std::string(dv::kArchiveFormat),
              .version = "1.0",
              .schema_version = 1u,
              .exported_at = "2026-01-01T00:00:00+00:00",
              .logiciel = "Donnevale",
              .signature = ""};
    a.concours = {.nom = "Grand concours",
                  .lieu = "Salle des fêtes",
                  .date = "2026-01-01",
                  .nb_parties = kRounds,
                  .min_points_equipe = 0,
                  .donnes_par_partie = 12,
                  .points_par_tour = 162,
                  .total_points_table = 1944,
                  .mode_participation = "individuel",
                  .mode_tirage = "classement",
                  .reglement = "Règlement du concours",
                  .inscriptions_bloquees = 1};
    if (long_text) {
        a.concours.reglement = std::string(bytes, 'r');
        a.meta.signature = dv::archive_signature(a);
        return dv::concours_export_to_pretty_json(a);
    }
    const int participants = bench::size(kParticipants, 50);
    for (int i = 1; i <= participants; ++i)
        a.participants.push_back(
            {.numero = i,
             .nom = "Joueuse numéro " + std::to_string(i),
             .joueur1 = std::nullopt,
             .joueur2 = std::nullopt,
             .lot = i % 10 ? std::nullopt : std::optional<std::string>("Jambon")});
    const auto round = [&](int p, std::size_t tables) {
        dv::ExportPartie partie{.numero = p, .etat = "finished", .tables = {}};
        partie.tables.reserve(tables);
        for (std::size_t t = 0; t < tables; ++t) {
            const std::int64_t base = static_cast<std::int64_t>((4 * t + p) % participants);
            partie.tables.push_back(
                {.numero = static_cast<std::int64_t>(t + 1),
                 .equipe_a = {base + 1, (base + 1) % participants + 1},
                 .equipe_b = {(base + 2) % participants + 1, (base + 3) % participants + 1},
                 .score_a = 1100,
                 .score_b = 844,
                 .etat = "finished"});
        }
        return partie;
    };
    // Rounds of equal size that fill what the participants leave of `bytes`.
    const std::size_t without_rounds = dv::concours_export_to_pretty_json(a).size();
    a.parties.push_back(round(1, 1000));
    const std::size_t per_table =
        (dv::concours_export_to_pretty_json(a).size() - without_rounds) / 1000;
    a.parties.clear();
    const std::size_t per_round = std::max<std::size_t>(
        1, (bytes > without_rounds ? bytes - without_rounds : 0) / per_table / kRounds);
    for (int p = 1; p <= kRounds; ++p) a.parties.push_back(round(p, per_round));
    a.meta.signature = dv::archive_signature(a);
    return dv::concours_export_to_pretty_json(a);
}

// An individual participant list whose one record holds a name of `bytes` bytes,
// plain or quoted with a doubled quote every 64 bytes.
std::string make_list(std::size_t bytes, bool quoted) {
    if (!quoted) return "numero,nom\n1," + std::string(bytes, 'n') + "\n";
    std::string out = "numero,nom\n1,\"";
    out.reserve(bytes + 32);
    while (out.size() < bytes) out += std::string(62, 'n') + "\"\"";
    return out + "\"\n";
}

// ---- the child: one import, its peak resident size on the standard output

std::size_t peak_resident_bytes() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmHWM:")) return std::stoull(line.substr(6)) * 1024;
    return 0;
}

struct Answer {
    std::mutex m;
    std::condition_variable cv;
    std::optional<std::pair<bool, std::string>> value;
};

std::pair<bool, std::string> route(const dv::CommandContext& ctx, const char* name,
                                   std::string args) {
    Answer a;
    dv::route_command(ctx, name, std::move(args), [&](bool ok, std::string json) {
        std::lock_guard lock(a.m);
        a.value.emplace(ok, std::move(json));
        a.cv.notify_one();
    });
    std::unique_lock lock(a.m);
    a.cv.wait(lock, [&] { return a.value.has_value(); });
    return *a.value;
}

int child(const std::string& kind, const std::string& file, const fs::path& dir) {
    const fs::path db = dir / "belote.db";
    std::ofstream(db).close();
    auto pool = dv::db::DbPool::open(db.string());
    if (!pool || !dv::db::run_migrations(*pool)) return 2;
    dv::CommandContext ctx{std::make_shared<dv::db::DbPool>(std::move(*pool)), nullptr};
    std::string name = "import_concours";
    std::string args = "{\"path\":" + dv::json::to_compact(dv::json::Value(file)) + "}";
    if (kind == "list") {
        auto created =
            route(ctx, "create_concours",
                  R"({"data":{"nom":"Liste","lieu":null,"date":"2026-01-01","nb_parties":4,)"
                  R"("min_points_equipe":0,"donnes_par_partie":12,"points_par_tour":162,)"
                  R"("total_points_table":1944,"mode_participation":"individuel",)"
                  R"("mode_tirage":"classement","reglement":null}})");
        if (!created.first) return 2;
        name = "import_participants";
        args = "{\"concoursId\":" + created.second +
               ",\"path\":" + dv::json::to_compact(dv::json::Value(file)) + "}";
    }
    // The peak from here on: the import alone, not the set-up above.
    std::ofstream("/proc/self/clear_refs") << "5";
    auto answer = route(ctx, name.c_str(), args);
    if (!answer.first) {
        std::fprintf(stderr, "%s: %s\n", name.c_str(), answer.second.c_str());
        return 3;
    }
    std::printf("%zu\n", peak_resident_bytes());
    return 0;
}

// ---- the parent

// Runs this program again as a child for one import; its peak in bytes.
std::size_t measure(const std::string& kind, const fs::path& file, const fs::path& dir) {
    const fs::path run = dir / ("run-" + kind);
    fs::remove_all(run);
    fs::create_directories(run);
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    const std::string out_path = (run / "peak").string();
    std::vector<std::string> words{self, "--child", kind, file.string(), run.string()};
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, self.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    if (rc != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "the %s import failed\n", kind.c_str());
        std::exit(1);
    }
    std::size_t peak = 0;
    std::ifstream(out_path) >> peak;
    fs::remove_all(run);
    return peak;
}

std::size_t option_mb(int argc, char** argv, const char* name, std::size_t otherwise) {
    const std::size_t n = std::strlen(name);
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], name, n) == 0)
            return std::strtoull(argv[i] + n, nullptr, 10) << 20;
    return otherwise;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::strcmp(argv[1], "--child") == 0) return child(argv[2], argv[3], argv[4]);

    const std::size_t archive_bytes =
        option_mb(argc, argv, "--archive-mb=", std::size_t{240} << 20);
    const std::size_t field_bytes = option_mb(argc, argv, "--field-mb=", std::size_t{100} << 20);
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i)
        if (std::strncmp(argv[i], "--archive-mb=", 13) != 0 &&
            std::strncmp(argv[i], "--field-mb=", 11) != 0 &&
            std::strncmp(argv[i], "--write-files=", 14) != 0)
            rest.push_back(argv[i]);
    int rest_count = static_cast<int>(rest.size());
    const int repetitions = bench::initialize(rest_count, rest.data(), 5);

    std::string tmpl = (fs::temp_directory_path() / "dv-import-memory-XXXXXX").string();
    const char* keep = nullptr;
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--write-files=", 14) == 0) keep = argv[i] + 14;
    if (!keep && !mkdtemp(tmpl.data())) return 1;
    const fs::path dir = keep ? fs::path(keep) : fs::path(tmpl);
    struct Kind {
        const char* name;
        const char* what;
        fs::path file;
        std::vector<double> peaks, ratios;
    };
    std::vector<Kind> kinds{
        {"archive", "archive import (rows)", dir / "rows.json", {}, {}},
        {"archive", "archive import (one long text)", dir / "text.json", {}, {}},
        {"list", "participant list import (one long name)", dir / "list.csv", {}, {}},
        {"list", "participant list import (one long quoted name)", dir / "quoted.csv", {}, {}}};
    const std::size_t small = std::size_t{1} << 20;
    std::ofstream(kinds[0].file, std::ios::binary)
        << make_archive(bench::smoke() ? small : archive_bytes, false);
    std::ofstream(kinds[1].file, std::ios::binary)
        << make_archive(bench::smoke() ? small : archive_bytes, true);
    std::ofstream(kinds[2].file, std::ios::binary)
        << make_list(bench::smoke() ? small : field_bytes, false);
    std::ofstream(kinds[3].file, std::ios::binary)
        << make_list(bench::smoke() ? small : field_bytes, true);
    if (keep) return 0;

    for (int i = 0; i < repetitions; ++i)
        for (Kind& k : kinds) {
            const double peak = static_cast<double>(measure(k.name, k.file, dir));
            k.peaks.push_back(peak / (1 << 20));
            k.ratios.push_back(peak / static_cast<double>(fs::file_size(k.file)));
        }
    for (const Kind& k : kinds) {
        const bench::Spread peak = bench::spread(k.peaks);
        const bench::Spread ratio = bench::spread(k.ratios);
        std::printf(
            "%s, file %.1f MB: peak resident min %.1f / median %.1f / max %.1f MB; "
            "peak / file size min %.2f / median %.2f / max %.2f over %d runs (target <= 2.50)\n",
            k.what, static_cast<double>(fs::file_size(k.file)) / (1 << 20), peak.min, peak.median,
            peak.max, ratio.min, ratio.median, ratio.max, repetitions);
    }
    fs::remove_all(dir);
    return 0;
}
