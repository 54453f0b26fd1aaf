// The archive commands: export then import round trips, and the failures of
// both with their answers, error-output lines and untouched data.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <sstream>
#include <thread>

#include "commands/import_export.hpp"
#include "json/json.hpp"
#include "services/archive_samples.hpp"
#include "services/import_export_service.hpp"
#include "support/db_fixture.hpp"

namespace dv {
namespace {

using namespace archive_samples;
namespace fs = std::filesystem;

// Each test works on the database given by test::DbFixture; the helpers call the two commands
// through the shared pool and count the rows of the four tables an archive fills, so a refusal can
// be shown to have stored nothing.
class ArchiveTest : public test::DbFixture {
  protected:
    CommandContext ctx() { return CommandContext{shared_pool(), nullptr}; }

    CommandReply export_to(std::int64_t concours_id, const fs::path& path) {
        return export_concours_command(ctx(), {concours_id, path.string()});
    }
    CommandReply import_from(const fs::path& path) {
        return import_concours_command(ctx(), {path.string()});
    }

    // The table name is pasted into the SQL, so only the fixed names used in these tests belong
    // here.
    std::int64_t rows(const std::string& table) {
        return scalar("SELECT COUNT(*) AS v FROM " + table);
    }
    // Tests compare this sum before and after a refused import to show that no row was kept.
    std::int64_t all_rows() {
        return rows("concours") + rows("participants") + rows("parties") + rows("tables");
    }

    // Stores `a` with plain SQL (not through the import), sides translated by numero.
    std::int64_t store(const ConcoursExport& a) {
        auto conn = pool().acquire();
        EXPECT_TRUE(conn.has_value());
        db::Connection& c = conn->connection();
        const ExportConcours& k = a.concours;
        EXPECT_TRUE(
            c.execute("INSERT INTO concours (nom, lieu, date, nb_parties, min_points_equipe, "
                      "donnes_par_partie, points_par_tour, total_points_table, "
                      "mode_participation, mode_tirage, reglement, inscriptions_bloquees) "
                      "VALUES (?,?,?,?,?,?,?,?,?,?,?,?)",
                      k.nom, k.lieu, k.date, k.nb_parties, k.min_points_equipe, k.donnes_par_partie,
                      k.points_par_tour, k.total_points_table, k.mode_participation, k.mode_tirage,
                      k.reglement, k.inscriptions_bloquees)
                .has_value());
        std::int64_t concours_id = c.last_insert_rowid();
        // Maps each participant's numero to the row id SQLite gave it, since stored sides name row
        // ids while the archive names numeros.
        std::map<std::int64_t, std::int64_t> id_of;
        for (const ExportParticipant& p : a.participants) {
            EXPECT_TRUE(
                c.execute("INSERT INTO participants (concours_id, numero, nom, joueur1, joueur2, "
                          "lot) VALUES (?,?,?,?,?,?)",
                          concours_id, p.numero, p.nom, p.joueur1, p.joueur2, p.lot)
                    .has_value());
            id_of[p.numero] = c.last_insert_rowid();
        }
        // With row ids 10 and 11 for numeros 1 and 4, the side {1, 4} gives "[10,11]" and an empty
        // side gives "[]"; id_of.at throws if a side names a numero that has no participant.
        auto side = [&](const std::vector<std::int64_t>& numeros) {
            std::string s = "[";
            for (std::size_t i = 0; i < numeros.size(); ++i)
                s += (i ? "," : "") + std::to_string(id_of.at(numeros[i]));
            return s + "]";
        };
        for (const ExportPartie& partie : a.parties) {
            const std::int64_t partie_id = add_partie(concours_id, partie.numero, partie.etat);
            for (const ExportTable& t : partie.tables)
                add_table(concours_id, partie_id, t.numero, side(t.equipe_a), side(t.equipe_b),
                          t.score_a, t.score_b, t.etat);
        }
        return concours_id;
    }
};

// ---- export and import through the commands ----------------------------------------

TEST_F(ArchiveTest, ReferenceCasesThroughTheImportCommand) {
    // Each reference input must be refused; the first line of its expected answer chooses which
    // message the command must give.
    for (const fs::path& input : test::reference_cases("archive")) {
        const std::string name = input.filename().string();
        std::string expected = test::expected_answer(input);
        auto reply = import_from(input);
        ASSERT_FALSE(reply.has_value()) << name;
        // When the answer has no newline, find returns npos and substr keeps the whole text.
        std::string first_line = expected.substr(0, expected.find('\n'));
        // 12 is the length of both "JSON_ERROR: " and "READ_ERROR: ", so substr(12) keeps only the
        // message; JSON messages are compared with without_point_zero applied to both sides.
        if (first_line.starts_with("JSON_ERROR: "))
            EXPECT_EQ(without_point_zero(reply.error()),
                      without_point_zero("JSON invalide: " + first_line.substr(12)))
                << name;
        else if (first_line.starts_with("READ_ERROR: "))
            EXPECT_EQ(reply.error(), "Lecture du fichier impossible: " + first_line.substr(12))
                << name;
        else  // signed with another key, or another marker
            EXPECT_EQ(reply.error(), "Format d'import invalide ou non reconnu") << name;
    }
    // No reference input may leave a row behind.
    EXPECT_EQ(all_rows(), 0);
}

TEST_F(ArchiveTest, ExportThenImportGivesEqualContentWithNewIds) {
    ConcoursExport model = sample_archive();
    std::int64_t id = store(model);
    // The target first holds unrelated text, so the export must replace the file whole; leftover
    // bytes would make the parse below fail.
    fs::path file = dir_.path() / "concours.json";
    { std::ofstream(file) << "ancien contenu plus long que rien"; }

    // A successful export answers reply_null() rather than a value.
    ASSERT_EQ(export_to(id, file), reply_null());
    std::string text = test::read_file(file);
    auto read = concours_export_from_json(text);
    ASSERT_TRUE(read.has_value()) << read.error().message;
    EXPECT_TRUE(verify_archive(*read).has_value());
    EXPECT_EQ(read->meta.format, "donnevale-export");
    EXPECT_EQ(read->meta.version, "1.0");
    EXPECT_EQ(read->meta.schema_version, 1u);
    EXPECT_EQ(read->meta.logiciel, "Donnevale");
    EXPECT_EQ(content(*read), content(model));

    // The same file is imported twice; each import must succeed and create its own tournament,
    // whose id is the answer's text.
    auto first = import_from(file);
    auto second = import_from(file);
    ASSERT_TRUE(first.has_value()) << first.error();
    ASSERT_TRUE(second.has_value()) << second.error();
    std::int64_t new_id = std::stoll(*first);
    EXPECT_NE(new_id, id);
    EXPECT_NE(std::stoll(*second), new_id);

    // Exporting the imported tournament straight from the pool shows that the import stored the
    // same content under a new id.
    auto again = export_concours_archive(pool(), new_id);
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(content(*again), content(model));
    EXPECT_EQ(scalar("SELECT COUNT(*) AS v FROM participants WHERE concours_id = " +
                     std::to_string(new_id)),
              3);
    // The imported tournament heads the list.
    EXPECT_EQ(scalar("SELECT id AS v FROM concours ORDER BY updated_at DESC, id DESC LIMIT 1"),
              std::stoll(*second));
}

TEST_F(ArchiveTest, RandomTournamentsRoundTrip) {
    // A fixed seed gives the same eight rounds on every run, so a failing round can be replayed.
    std::mt19937_64 rng(20261216);
    // Names hold quotes, a tab, a backslash, a newline, an emoji and the empty string, all of
    // which must come back exactly through JSON writing and reading.
    const std::vector<std::string> names{"Zoé",        "O'Brien",     "\"Le Roi\"",
                                         "tab\there",  "🂡 As",        "",
                                         "Ève & Adam", "back\\slash", "ligne\nnouvelle"};
    const std::vector<std::string> partie_etats{"pending", "active", "finished"};
    const std::vector<std::string> table_etats{"pending", "waiting", "error_minimum", "error_sum",
                                               "finished"};
    auto pick = [&](const auto& v) { return v[rng() % v.size()]; };
    // Gives the string two times in three and no value otherwise, so each optional field is tried
    // both set and empty.
    auto maybe = [&](const std::string& s) {
        return rng() % 3 ? std::optional<std::string>(s) : std::nullopt;
    };

    for (int round = 0; round < 8; ++round) {
        // Even rounds are in team mode, where participants carry joueur1 and joueur2 and no nom;
        // odd rounds are individual, with only nom set.
        bool equipes = round % 2 == 0;
        ConcoursExport m;
        m.concours = {"Concours " + pick(names),
                      maybe(pick(names)),
                      "2025-01-0" + std::to_string(round + 1),
                      static_cast<std::int64_t>(rng() % 10),
                      500,
                      12,
                      162,
                      1944,
                      equipes ? "equipes" : "individuel",
                      rng() % 2 ? "classement" : "aleatoire",
                      maybe(pick(names)),
                      static_cast<std::int64_t>(rng() % 2)};
        // Round 0 has no participant at all; later rounds have between 0 and 200.
        int n = round == 0 ? 0 : static_cast<int>(rng() % 201);
        for (int i = 0; i < n; ++i) {
            // Numeros 1, 4, 7 and so on leave gaps, so sides must be translated by numero and not
            // by position; the first is always 1, which the edit below looks for.
            std::int64_t numero = 3 * i + 1;
            if (equipes)
                m.participants.push_back({numero, std::nullopt, maybe(pick(names)),
                                          maybe(pick(names)), maybe(pick(names))});
            else
                m.participants.push_back(
                    {numero, maybe(pick(names)), std::nullopt, std::nullopt, maybe(pick(names))});
        }
        int nb_parties = static_cast<int>(rng() % 4);
        for (int p = 1; p <= nb_parties; ++p) {
            ExportPartie partie{p, pick(partie_etats), {}};
            // One participant a side in team mode, two in individual mode.
            int per_side = equipes ? 1 : 2;
            // n > 0 keeps rng() % n from dividing by zero; each partie gets min(n / 2, 30) tables,
            // e.g. 3 for n = 7 and 30 for n = 200, and a participant may be drawn more than once.
            for (int t = 0; n > 0 && t < std::min(n / 2, 30); ++t) {
                ExportTable table{t + 1, {}, {}, std::nullopt, std::nullopt, pick(table_etats)};
                for (int k = 0; k < per_side; ++k) {
                    table.equipe_a.push_back(m.participants[rng() % n].numero);
                    table.equipe_b.push_back(m.participants[rng() % n].numero);
                }
                // score_a runs from -100 to 1899, so negative scores are round-tripped as well;
                // each score is left empty half the time.
                if (rng() % 2) table.score_a = static_cast<std::int64_t>(rng() % 2000) - 100;
                if (rng() % 2) table.score_b = static_cast<std::int64_t>(rng() % 2000);
                partie.tables.push_back(table);
            }
            m.parties.push_back(partie);
        }

        std::int64_t id = store(m);
        fs::path file = dir_.path() / ("r" + std::to_string(round) + ".json");
        ASSERT_EQ(export_to(id, file), reply_null());
        auto imported = import_from(file);
        ASSERT_TRUE(imported.has_value()) << imported.error();
        auto back = export_concours_archive(pool(), std::stoll(*imported));
        ASSERT_TRUE(back.has_value());
        ASSERT_EQ(content(*back), content(m)) << "round " << round;

        // One changed value anywhere is refused, with nothing stored.
        if (n == 0) continue;
        std::string text = test::read_file(file);
        std::string changed = text;
        // Turns the first "numero": 1, into "numero": 2, (both 12 characters), so the file still
        // parses but no longer matches the archive as exported.
        std::size_t at = changed.find("\"numero\": 1,");
        ASSERT_NE(at, std::string::npos);
        changed.replace(at, 12, "\"numero\": 2,");
        fs::path bad = dir_.path() / "bad.json";
        { std::ofstream(bad, std::ios::binary) << changed; }
        std::int64_t before = all_rows();
        ::testing::internal::CaptureStderr();
        auto refused = import_from(bad);
        std::string err = ::testing::internal::GetCapturedStderr();
        ASSERT_FALSE(refused.has_value());
        EXPECT_EQ(refused.error(), "Format d'import invalide ou non reconnu");
        // The refusal prints exactly one error-output line naming InvalidFormat.
        EXPECT_EQ(err, "IMPORT FAILED: InvalidFormat\n");
        EXPECT_EQ(all_rows(), before);
    }
}

TEST_F(ArchiveTest, ExportFailuresWriteNoFile) {
    fs::path file = dir_.path() / "out.json";
    // No tournament has id 4242, so the export fails on the database lookup and never opens the
    // file.
    auto missing = export_to(4242, file);
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error(),
              "Erreur base de données: no rows returned by a query that expected to return at "
              "least one row");
    EXPECT_FALSE(fs::exists(file));

    // A side that is not a JSON array of integers.
    ConcoursExport m = sample_archive();
    std::int64_t id = store(m);
    // Each text is written in turn into table 2's equipe_b; every one must fail the export with a
    // JSON error and leave no file.
    for (const char* side : {"12,13", "", "[1.0]", "[-0]"}) {
        exec(std::string("UPDATE tables SET equipe_b = '") + side +
             "' WHERE numero = 2 AND concours_id = " + std::to_string(id));
        auto bad = export_to(id, file);
        ASSERT_FALSE(bad.has_value());
        EXPECT_EQ(bad.error(), "Erreur JSON") << side;
        EXPECT_FALSE(fs::exists(file));
    }
    // Puts back a valid empty side, so the next export fails on the deleted participant and not on
    // the JSON.
    exec("UPDATE tables SET equipe_b = '[ ]' WHERE numero = 2");
    // A participant seated at a table is deleted.
    exec("DELETE FROM participants WHERE numero = 5 AND concours_id = " + std::to_string(id));
    auto gone = export_to(id, file);
    ASSERT_FALSE(gone.has_value());
    EXPECT_EQ(gone.error(), "Format d'import invalide ou non reconnu");
    EXPECT_FALSE(fs::exists(file));

    // A folder that does not exist: the system message alone, nothing created.
    std::int64_t ok_id = store(sample_archive());
    // The folder "absent" is never created, so the path has no parent on disk.
    fs::path nowhere = dir_.path() / "absent" / "out.json";
    auto no_folder = export_to(ok_id, nowhere);
    ASSERT_FALSE(no_folder.has_value());
    EXPECT_EQ(no_folder.error(), "Fichier ou dossier introuvable (os error 2)");
    // The export must not create the missing folder either.
    EXPECT_FALSE(fs::exists(nowhere.parent_path()));

    // A pipe without a reader: refused at once, where an open for writing would wait.
    const fs::path pipe = dir_.path() / "pipe.json";
    // mkfifo makes a named pipe that no process reads, so opening it for writing would block.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    EXPECT_EQ(export_to(ok_id, pipe),
              CommandReply(std::unexpected(std::string("Ce chemin ne désigne pas un fichier"))));
    // The pipe is left in place and not replaced by a regular file.
    EXPECT_TRUE(fs::is_fifo(pipe));
}

// The temporary beside a name of 244 or 255 bytes (the most a file name holds) is
// shortened to fit, and goes once it has taken the name.
TEST_F(ArchiveTest, ExportReplacesAFileWhoseNameIsAtTheLimit) {
    const std::int64_t id = store(sample_archive());
    for (std::size_t bytes : {244u, 255u}) {
        // bytes - 5 letters plus the five characters of ".json" give a name of exactly `bytes`
        // bytes, e.g. 239 + 5 = 244.
        const fs::path name = dir_.path() / (std::string(bytes - 5, 'l') + ".json");
        // A file already holds the name, so the export must replace it.
        std::ofstream(name) << "old";
        const CommandReply reply = export_to(id, name);
        ASSERT_TRUE(reply) << bytes << " bytes: " << reply.error();
        // The replaced file imports, so it holds a complete archive.
        EXPECT_TRUE(import_from(name).has_value()) << bytes << ": the archive is whole";
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_.path()), fs::directory_iterator()), 3)
        << "only the database and the two exported files";
}

// "important\0.json" would be cut at the NUL and name "important".
TEST_F(ArchiveTest, PathWithANulIsRefused) {
    const std::int64_t id = store(sample_archive());
    const fs::path important = dir_.path() / "important";
    // A valid signed archive is written under the name the NUL would cut the path down to.
    std::ofstream(important, std::ios::binary)
        << concours_export_to_pretty_json(signed_copy(sample_archive()));
    const std::string before = test::read_file(important);
    // Giving the length 6 keeps the NUL in the suffix; a plain literal would stop at it.
    const fs::path with_nul = important.string() + std::string("\0.json", 6);
    EXPECT_EQ(export_to(id, with_nul),
              CommandReply(std::unexpected(std::string("Le chemin contient un caractère nul"))));
    EXPECT_EQ(import_from(with_nul),
              CommandReply(std::unexpected(std::string(
                  "Lecture du fichier impossible: Le chemin contient un caractère nul"))));
    // Neither command changed the existing file.
    EXPECT_EQ(test::read_file(important), before);
    // Only the tournament stored at the start exists; the import added none.
    EXPECT_EQ(rows("concours"), 1);
}

TEST_F(ArchiveTest, ImportFailuresLeaveNoTrace) {
    // Every case writes over the same file, signed, so each case differs from a valid archive only
    // by its own change.
    auto write_signed = [&](const ConcoursExport& a) {
        fs::path f = dir_.path() / "in.json";
        std::ofstream(f, std::ios::binary) << concours_export_to_pretty_json(signed_copy(a));
        return f;
    };
    struct Case {
        const char* what;
        ConcoursExport archive;
        std::string answer_prefix;
        std::string stderr_text;
    };
    ConcoursExport twice = sample_archive();
    // The second participant takes numero 1 like the first, so the database's UNIQUE constraint
    // refuses it during the import.
    twice.participants[1].numero = 1;
    ConcoursExport unknown_numero = sample_archive();
    unknown_numero.parties[1].tables[0].equipe_b = {9};
    ConcoursExport other_marker = sample_archive();
    other_marker.meta.format = "concours-export";

    // An empty stderr_text selects the line-by-line check of the error output instead of an exact
    // match.
    std::vector<Case> cases{
        {"two participants with one number", twice,
         "Erreur base de données: error returned from database: (code: 2067) UNIQUE constraint "
         "failed",
         ""},
        {"a side naming a missing number", unknown_numero,
         "Format d'import invalide ou non reconnu", "IMPORT FAILED: InvalidFormat\n"},
        {"another marker", other_marker, "Format d'import invalide ou non reconnu",
         "IMPORT FAILED: InvalidFormat\n"},
    };
    for (const Case& c : cases) {
        fs::path f = write_signed(c.archive);
        ::testing::internal::CaptureStderr();
        auto reply = import_from(f);
        std::string err = ::testing::internal::GetCapturedStderr();
        ASSERT_FALSE(reply.has_value()) << c.what;
        EXPECT_TRUE(reply.error().starts_with(c.answer_prefix)) << c.what << ": " << reply.error();
        if (!c.stderr_text.empty()) {
            EXPECT_EQ(err, c.stderr_text) << c.what;
        } else {
            // The database failure prints two lines: the failed participant insert, then IMPORT
            // FAILED followed by the same error text; since that text comes from the database,
            // only its start is fixed.
            std::istringstream lines(err);
            std::string l1, l2, rest;
            std::getline(lines, l1);
            std::getline(lines, l2);
            std::getline(lines, rest);
            EXPECT_TRUE(l1.starts_with("IMPORT: insert participant failed: Database(")) << l1;
            EXPECT_EQ(l2, "IMPORT FAILED: " +
                              l1.substr(std::string("IMPORT: insert participant failed: ").size()));
            // A third line must not exist.
            EXPECT_TRUE(rest.empty());
        }
        // Even the failure that comes after some inserts leaves no row, so the import is undone as
        // a whole.
        EXPECT_EQ(all_rows(), 0) << c.what;
    }

    // Files that cannot be read, or are no archive: no error-output line.
    fs::path latin1 = dir_.path() / "latin1.json";
    // The byte after "f" makes the file invalid UTF-8, so reading fails before any JSON parsing.
    std::ofstream(latin1, std::ios::binary) << "{\"nom\":\"f\xeates\"}";
    fs::path empty = dir_.path() / "empty.json";
    // An empty file is read but fails parsing at column 0.
    std::ofstream(empty, std::ios::binary) << "";
    fs::path bom = dir_.path() / "bom.json";
    // The byte order mark before {} is not skipped, so parsing fails at column 1.
    std::ofstream(bom, std::ios::binary) << "\xef\xbb\xbf{}";
    std::vector<std::pair<fs::path, std::string>> unreadable{
        {dir_.path() / "absent.json",
         "Lecture du fichier impossible: Fichier ou dossier introuvable (os error 2)"},
        {latin1, "Lecture du fichier impossible: stream did not contain valid UTF-8"},
        {empty, "JSON invalide: EOF while parsing a value at line 1 column 0"},
        {bom, "JSON invalide: expected value at line 1 column 1"},
    };
    for (const auto& [path, text] : unreadable) {
        ::testing::internal::CaptureStderr();
        auto reply = import_from(path);
        // None of these unreadable files prints to the error output.
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << path;
        ASSERT_FALSE(reply.has_value());
        EXPECT_EQ(reply.error(), text);
    }
    EXPECT_EQ(all_rows(), 0);
}

// A count of rounds that the rounds page could never create is refused as at
// creation, before anything is stored; the bounds themselves import.
TEST_F(ArchiveTest, ImportTakesTheCountOfRoundsThatCreationTakes) {
    const fs::path f = dir_.path() / "in.json";
    // 10^12, 101 and -1 lie outside 0 to 100 and must be refused; 0 and 100 are the bounds and
    // must import.
    for (const std::int64_t nb_parties : {std::int64_t{1'000'000'000'000}, std::int64_t{101},
                                          std::int64_t{-1}, std::int64_t{0}, std::int64_t{100}}) {
        ConcoursExport a = sample_archive();
        a.concours.nb_parties = nb_parties;
        std::ofstream(f, std::ios::binary | std::ios::trunc)
            << concours_export_to_pretty_json(signed_copy(a));
        const std::int64_t before = all_rows();
        ::testing::internal::CaptureStderr();
        auto reply = import_from(f);
        // Neither an accepted nor a refused count prints to the error output.
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << nb_parties;
        if (nb_parties >= 0 && nb_parties <= 100) {
            ASSERT_TRUE(reply.has_value()) << nb_parties << ": " << reply.error();
            // The reply's text is the new id; the stored count must equal the one in the file.
            EXPECT_EQ(scalar("SELECT nb_parties AS v FROM concours WHERE id = " + *reply),
                      nb_parties);
        } else {
            EXPECT_EQ(reply, CommandReply(std::unexpected(std::string(
                                 "Le nombre de parties doit être compris entre 0 et 100"))))
                << nb_parties;
            EXPECT_EQ(all_rows(), before) << nb_parties;
        }
    }

    // Out of range and foreign or altered: told as any such file, with its line.
    const std::vector<std::pair<const char*, std::function<void(ConcoursExport&)>>> unsigned_files{
        {"foreign marker", [](ConcoursExport& a) { a.meta.format = "autre-logiciel"; }},
        {"altered after signing", [](ConcoursExport& a) { a.concours.nom += " bis"; }},
    };
    // Each file both has 101 rounds and fails the format check, and is told as InvalidFormat with
    // its line, so the format is checked before the count.
    for (const auto& [what, change] : unsigned_files) {
        ConcoursExport a = sample_archive();
        a.concours.nb_parties = 101;
        // Signing comes before the change, so the file carries a signature that no longer matches
        // its marker or its name.
        a = signed_copy(a);
        change(a);
        std::ofstream(f, std::ios::binary | std::ios::trunc) << concours_export_to_pretty_json(a);
        const std::int64_t before = all_rows();
        ::testing::internal::CaptureStderr();
        auto reply = import_from(f);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "IMPORT FAILED: InvalidFormat\n")
            << what;
        EXPECT_EQ(
            reply,
            CommandReply(std::unexpected(std::string("Format d'import invalide ou non reconnu"))))
            << what;
        EXPECT_EQ(all_rows(), before) << what;
    }
}

TEST_F(ArchiveTest, EmptyTournamentAndEmptySidesImport) {
    ConcoursExport a = sample_archive();
    // No participants, and two parties both numbered 1: the first holds one table with two empty
    // sides, the second holds none.
    a.participants.clear();
    a.parties = {{1, "active", {{1, {}, {}, std::nullopt, std::nullopt, "pending"}}},
                 {1, "active", {}}};
    fs::path f = dir_.path() / "in.json";
    std::ofstream(f, std::ios::binary) << concours_export_to_pretty_json(signed_copy(a));
    auto reply = import_from(f);
    ASSERT_TRUE(reply.has_value()) << reply.error();
    // Both parties are stored even though they share a number.
    EXPECT_EQ(rows("parties"), 2);
    // An empty side is stored as "[]".
    EXPECT_EQ(text("SELECT equipe_a AS v FROM tables"), "[]");
}

// Scores saved while tournaments are exported: the export reads through one read
// transaction, so every archive holds one state of the tournament, never the
// rounds before a save beside the rounds after it.
TEST_F(ArchiveTest, ExportDuringScoreSavesHoldsOneState) {
    ConcoursExport a = sample_archive();
    a.parties.clear();
    // Forty parties, each with one finished table seating numero 1 against numero 2 at 0 to 0.
    for (std::int64_t n = 1; n <= 40; ++n)
        a.parties.push_back({n, "active", {{1, {1}, {2}, 0, 0, "finished"}}});
    const std::int64_t id = store(a);
    // The writer has its own connection to the database file, apart from the pool the export reads
    // through.
    auto writer_conn = db::Connection::open(file_);
    ASSERT_TRUE(writer_conn) << writer_conn.error().message();

    std::atomic<bool> stop{false};
    std::atomic<int> saves{0};
    std::thread writer([&] {
        // Every save sets the same score on every table, in one statement; saves come
        // one after the other, as from a score entry, not in a loop that starves readers:
        // the file stays free at least twice as long as a save holds it, however slow
        // the machine.
        for (int k = 1; !stop && k <= 100000; ++k) {
            const auto began = std::chrono::steady_clock::now();
            // One statement sets score_a of every table of the tournament to k, so a consistent
            // archive has the same score_a in every partie.
            ASSERT_TRUE(
                writer_conn->execute("UPDATE tables SET score_a = ? WHERE concours_id = ?", k, id));
            ++saves;
            // Rests twice the save's duration plus 500 µs, e.g. 2.5 ms after a save that took 1
            // ms.
            std::this_thread::sleep_for(2 * (std::chrono::steady_clock::now() - began) +
                                        std::chrono::microseconds(500));
        }
    });
    int exports = 0;
    int mixed = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Exports go on until at least 300 saves and 50 exports have happened, capped at 5000 exports
    // or 20 seconds.
    while ((saves < 300 || exports < 50) && exports < 5000 &&
           std::chrono::steady_clock::now() < deadline) {
        auto archive = export_concours_archive(pool(), id);
        if (!archive) {
            ADD_FAILURE() << app_error_message(archive.error());
            break;  // the writer is stopped and joined below
        }
        ++exports;
        // Any partie whose score differs from the first one's means the archive mixes two saves.
        const auto first = archive->parties.front().tables.front().score_a;
        for (const ExportPartie& p : archive->parties)
            if (p.tables.front().score_a != first) {
                ++mixed;
                break;
            }
    }
    // stop is set before join; without it the writer would run until k reaches 100000.
    stop = true;
    writer.join();
    // Shows that the writer saved at least once while exports ran.
    EXPECT_GE(saves, 1);
    EXPECT_EQ(mixed, 0) << "of " << exports << " exports, during " << saves << " saves";
}

}  // namespace
}  // namespace dv
