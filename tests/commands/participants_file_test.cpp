/*
 * Tests the two participant-list file commands against a real database file in the fixture's
 * temporary folder. Export writes a CSV of one tournament sorted by numero, with the columns
 * numero,nom for an individual tournament or numero,joueur1,joueur2 for a team one. Import reads
 * such a file and merges it into the tournament by numero in one all-or-nothing step, writing one
 * line to the error output when the CSV or the database fails. Rows are set up with raw SQL and
 * read back as Row tuples ordered by numero. Most tests call the commands directly, a few go
 * through route_command as a page would, and the reference files of two folders run as
 * parameterised cases.
 */
#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "commands/participants_file.hpp"
#include "commands/router.hpp"
#include "support/db_fixture.hpp"
#include "support/reference_cases.hpp"

namespace dv {
namespace {

namespace fs = std::filesystem;

using Opt = std::optional<std::string>;
// numero, nom, joueur1, joueur2, lot, id
using Row = std::tuple<std::int64_t, Opt, Opt, Opt, Opt, std::int64_t>;

class ParticipantsFileTest : public dv::test::DbFixture {
  protected:
    // No event sink: the file commands here are checked only through their answers, files and
    // rows.
    CommandContext ctx() const { return CommandContext{shared_pool(), nullptr}; }

    // Renders an optional text as an SQL literal: NULL when the optional is empty, otherwise
    // quoted with each single quote doubled, so l'a becomes 'l''a'.
    static std::string sql_text(const Opt& v) {
        if (!v) return "NULL";
        std::string out = "'";
        for (char c : *v) out += (c == '\'' ? std::string("''") : std::string(1, c));
        return out + "'";
    }

    // The value that exec returns serves as the new row's id; the tests compare it with the id
    // column.
    std::int64_t add(std::int64_t concours, std::int64_t numero, Opt nom, Opt j1, Opt j2,
                     Opt lot = std::nullopt) {
        return exec(
            "INSERT INTO participants (numero, nom, joueur1, joueur2, lot, concours_id) "
            "VALUES (" +
            std::to_string(numero) + ", " + sql_text(nom) + ", " + sql_text(j1) + ", " +
            sql_text(j2) + ", " + sql_text(lot) + ", " + std::to_string(concours) + ")");
    }

    // Reads one tournament's rows ordered by numero, the same order that export writes and that
    // the expected rows are sorted into.
    std::vector<Row> rows(std::int64_t concours) {
        std::vector<Row> out;
        auto conn = pool().acquire();
        EXPECT_TRUE(conn);
        auto r = conn->connection().query(
            "SELECT id, numero, nom, joueur1, joueur2, lot FROM participants WHERE concours_id = ? "
            "ORDER BY numero",
            concours, [&](const db::Row& row) {
                out.emplace_back(*row.get_i64("numero"), *row.get_opt_text("nom"),
                                 *row.get_opt_text("joueur1"), *row.get_opt_text("joueur2"),
                                 *row.get_opt_text("lot"), *row.get_i64("id"));
            });
        EXPECT_TRUE(r);
        return out;
    }

    std::string file(const std::string& name) const { return (dir_.path() / name).string(); }
    // Binary mode keeps bytes such as CR LF line ends, a byte order mark or invalid UTF-8 exactly
    // as given.
    static void put(const std::string& p, const std::string& bytes) {
        std::ofstream(p, std::ios::binary) << bytes;
    }
    static std::string get(const std::string& p) {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    static json::Value args(std::int64_t concours, const std::string& path) {
        json::Value a = json::Value::object();
        a.set("concoursId", concours);
        a.set("path", path);
        return a;
    }

    // A call through the router, as a page makes it: (ok, answer JSON).
    std::pair<bool, std::string> routed(std::string_view name, const std::string& args_json) {
        // route_command answers through a callback; the promise hands that answer back, and get()
        // blocks until it arrives.
        std::promise<std::pair<bool, std::string>> answer;
        auto got = answer.get_future();
        EXPECT_TRUE(route_command(ctx(), name, args_json, [&](bool ok, std::string text) {
            answer.set_value({ok, std::move(text)});
        }));
        return got.get();
    }

    CommandReply export_to(std::int64_t concours, const std::string& path) {
        // Called directly, without the router's reading of arguments; the braces build the
        // command's argument from the id and the path.
        return export_participants_command(ctx(), {concours, path});
    }

    // The answer and what went to the error output.
    std::pair<CommandReply, std::string> import_from(std::int64_t concours,
                                                     const std::string& path) {
        ::testing::internal::CaptureStderr();
        // Only the command runs while the error output is captured, so the second member holds
        // exactly what the import logged.
        auto reply = import_participants_command(ctx(), {concours, path});
        return {reply, ::testing::internal::GetCapturedStderr()};
    }

    // Writes `csv` to a file and imports it.
    std::pair<CommandReply, std::string> import_text(std::int64_t concours,
                                                     const std::string& csv) {
        // Every call rewrites the same in.csv.
        put(file("in.csv"), csv);
        return import_from(concours, file("in.csv"));
    }
};

// The answer given when the tournament id has no row, by export and import alike.
const std::string kMissingRow =
    "Erreur base de données: no rows returned by a query that expected to return at least one row";

// ---------------------------------------------------------------- export

TEST_F(ParticipantsFileTest, ExportsTeamsInNumberOrder) {
    // Inserted as 3, 1, 2, 4 and written in number order. A field with a comma or a quote is
    // quoted, with its quotes doubled. A missing player is an empty field, spaces at the ends are
    // kept unquoted, and neither nom nor lot is exported in team mode.
    const auto c = add_concours("equipes");
    add(c, 3, std::nullopt, "Dupont, Jean", "Le \"Grand\"");
    add(c, 1, std::nullopt, "Alice", std::nullopt);  // second player absent
    add(c, 2, "Solo", std::nullopt, std::nullopt);   // only a nom in a team tournament
    add(c, 4, std::nullopt, " lead", "trail ", "Jambon");
    ASSERT_EQ(export_to(c, file("out.csv")), CommandReply("null"));
    EXPECT_EQ(get(file("out.csv")),
              "numero,joueur1,joueur2\n"
              "1,Alice,\n"
              "2,,\n"
              "3,\"Dupont, Jean\",\"Le \"\"Grand\"\"\"\n"
              "4, lead,trail \n");
}

TEST_F(ParticipantsFileTest, ExportsIndividuals) {
    const auto c = add_concours("individuel");
    // In individual mode joueur1 is not written. The negative number sorts first, and the UTF-8
    // bytes pass through unchanged.
    add(c, 10, "Chlo\xC3\xA9", "ignored", std::nullopt);
    add(c, -2, std::nullopt, std::nullopt, std::nullopt);
    ASSERT_EQ(export_to(c, file("out.csv")), CommandReply("null"));
    EXPECT_EQ(get(file("out.csv")), "numero,nom\n-2,\n10,Chlo\xC3\xA9\n");
}

TEST_F(ParticipantsFileTest, ExportWithoutParticipantsIsTheHeaderRow) {
    const auto c = add_concours("equipes");
    ASSERT_EQ(export_to(c, file("out.csv")), CommandReply("null"));
    EXPECT_EQ(get(file("out.csv")), "numero,joueur1,joueur2\n");
}

TEST_F(ParticipantsFileTest, ExportReplacesExistingFile) {
    const auto c = add_concours("individuel");
    add(c, 1, "A", std::nullopt, std::nullopt);
    // The old file is longer than the new text, so any part of it left behind would show.
    put(file("out.csv"), std::string(5000, 'x'));
    ASSERT_EQ(export_to(c, file("out.csv")), CommandReply("null"));
    EXPECT_EQ(get(file("out.csv")), "numero,nom\n1,A\n");
    // Two entries, so no temporary file remains beside them.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_.path()), fs::directory_iterator()), 2)
        << "only the database and the exported file";
}

// The temporary beside a name of 244 or 255 bytes (the most a file name holds) is
// shortened to fit, and goes once it has taken the name.
TEST_F(ParticipantsFileTest, ExportReplacesAFileWhoseNameIsAtTheLimit) {
    const auto c = add_concours("individuel");
    add(c, 1, "A", std::nullopt, std::nullopt);
    // bytes - 4 letters plus .csv: 240 letters give 244 bytes and 251 letters give 255.
    for (std::size_t bytes : {244u, 255u}) {
        const std::string name = file(std::string(bytes - 4, 'l') + ".csv");
        put(name, "old");
        const CommandReply reply = export_to(c, name);
        ASSERT_TRUE(reply) << bytes << " bytes: " << reply.error();
        EXPECT_EQ(get(name), "numero,nom\n1,A\n") << bytes;
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_.path()), fs::directory_iterator()), 3)
        << "only the database and the two exported files";
}

TEST_F(ParticipantsFileTest, ExportFailuresWriteNoFile) {
    const auto c = add_concours("equipes");
    add(c, 1, std::nullopt, "A", "B");
    const auto odd = add_concours("mixte");
    const std::string pipe = file("pipe.csv");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);  // no reader: an open for writing would wait

    struct Case {
        const char* what;
        std::int64_t concours;
        std::string path;
        std::string answer;
    };
    // Each failure must answer its exact text, write nothing to the error output and create no
    // file. The fifo must be refused as not a regular file and left in place.
    const std::vector<Case> cases{
        {"missing tournament", c + 100, file("a.csv"), kMissingRow},
        {"unknown mode", odd, file("b.csv"), "Format d'import invalide ou non reconnu"},
        {"missing folder", c, file("nowhere/c.csv"),
         "Écriture du fichier impossible: Fichier ou dossier introuvable (os error 2)"},
        {"folder in the way", c, dir_.path().string(),
         "Écriture du fichier impossible: Est un dossier (os error 21)"},
        {"pipe", c, pipe, "Écriture du fichier impossible: Ce chemin ne désigne pas un fichier"},
    };
    for (const auto& k : cases) {
        ::testing::internal::CaptureStderr();
        auto reply = export_to(k.concours, k.path);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << k.what;
        EXPECT_EQ(reply, CommandReply(std::unexpected(k.answer))) << k.what;
    }
    EXPECT_FALSE(fs::exists(file("a.csv")));
    EXPECT_FALSE(fs::exists(file("b.csv")));
    EXPECT_FALSE(fs::exists(file("nowhere")));
    EXPECT_TRUE(fs::is_fifo(pipe));
    fs::remove(pipe);
    // With the fifo removed only the database is left, so no failing case left a temporary behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_.path()), fs::directory_iterator()), 1)
        << "only the database";
}

// Missing arguments are refused by the router before either command runs, and the answer names the
// missing argument.
TEST_F(ParticipantsFileTest, MissingArgumentIsRejected) {
    auto reply = routed("export_participants", "{\"concoursId\":1}");
    EXPECT_FALSE(reply.first);
    EXPECT_TRUE(
        reply.second.starts_with("\"Argument « path » de la commande « export_participants »"))
        << reply.second;
    auto imported = routed("import_participants", "{}");
    EXPECT_FALSE(imported.first);
    EXPECT_TRUE(imported.second.starts_with(
        "\"Argument « concoursId » de la commande « import_participants »"))
        << imported.second;
}

// ---------------------------------------------------------------- import

TEST_F(ParticipantsFileTest, ImportMergesByNumber) {
    const auto c = add_concours("equipes");
    const auto other = add_concours("equipes");
    const auto kept = add(c, 1, std::nullopt, "Old1", "Old2", "Jambon");
    const auto updated = add(c, 2, "was a nom", "X", "Y", "Bouteille");
    const auto elsewhere = add(other, 3, std::nullopt, "Other", "Team");

    // Number 1 is absent from the file and stays as it was, prize included. Number 2 gets the
    // file's players, loses its nom and keeps its prize and id. Number 3 is new. Tournament other
    // has a number 3 of its own, which is not touched.
    auto [reply, err] = import_text(c, "numero,joueur1,joueur2\n2,Alice,Bruno\n3,Chlo\xC3\xA9,\n");
    EXPECT_EQ(reply, CommandReply("null"));
    EXPECT_EQ(err, "");
    const auto got = rows(c);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0], (Row{1, std::nullopt, "Old1", "Old2", "Jambon", kept}));
    EXPECT_EQ(got[1], (Row{2, std::nullopt, "Alice", "Bruno", "Bouteille", updated}));
    EXPECT_EQ(std::get<0>(got[2]), 3);
    EXPECT_EQ(std::get<1>(got[2]), std::nullopt);
    EXPECT_EQ(std::get<2>(got[2]), Opt("Chlo\xC3\xA9"));
    EXPECT_EQ(std::get<3>(got[2]), Opt(""));  // an empty field is an empty text
    EXPECT_EQ(std::get<4>(got[2]), std::nullopt);
    EXPECT_EQ(rows(other),
              (std::vector<Row>{{3, std::nullopt, "Other", "Team", std::nullopt, elsewhere}}));
}

TEST_F(ParticipantsFileTest, IndividualImportClearsPlayers) {
    const auto c = add_concours("individuel");
    const auto id = add(c, 5, "Old", "J1", "J2", "Lot");
    // Columns may come in any order, and an unknown column such as lot is ignored; lines end in CR
    // LF. 0x5 is read as number 5 and updates the existing row, whose players are cleared while
    // the prize is kept. +6 adds a row with an empty nom and no prize.
    auto [reply, err] = import_text(c, "nom,lot,numero\r\nNew,ignored,0x5\r\n,x,+6\r\n");
    EXPECT_EQ(reply, CommandReply("null"));
    const auto got = rows(c);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], (Row{5, "New", std::nullopt, std::nullopt, "Lot", id}));
    EXPECT_EQ(std::get<1>(got[1]), Opt(""));
    EXPECT_EQ(std::get<4>(got[1]), std::nullopt);
}

TEST_F(ParticipantsFileTest, RepeatedNumberKeepsTheLastNames) {
    const auto c = add_concours("individuel");
    // 7, 007 and +7 are one number, so a single row results and the last record's name wins.
    auto [reply, err] = import_text(c, "numero,nom\n7,First\n007,Second\n+7,Third\n");
    EXPECT_EQ(reply, CommandReply("null"));
    const auto got = rows(c);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(std::get<1>(got[0]), Opt("Third"));
}

// Another program (or connection) holds the write lock for a second: the import
// waits for it, as every other write does, instead of failing with "database is locked".
TEST_F(ParticipantsFileTest, ImportWaitsForAnotherWriter) {
    const auto c = add_concours("individuel");
    add(c, 1, "Old", std::nullopt, std::nullopt);
    auto other = db::Connection::open(file_);
    ASSERT_TRUE(other) << other.error().message();
    // BEGIN IMMEDIATE takes the write lock on a second connection, which holds it until the thread
    // commits one second later.
    ASSERT_TRUE(other->execute_script(
        "BEGIN IMMEDIATE; INSERT INTO settings (code, value) VALUES ('x', 'y')"));
    std::thread writer([&] {
        std::this_thread::sleep_for(std::chrono::seconds(1));  // the writer's own work
        EXPECT_TRUE(other->execute_script("COMMIT"));
    });
    // Runs while the lock is still held; the import must wait and then succeed.
    auto [reply, err] = import_text(c, "numero,nom\n1,Changed\n2,New\n");
    // Joined before the checks, so both writes have ended.
    writer.join();
    EXPECT_EQ(reply, CommandReply("null")) << err;
    EXPECT_EQ(err, "");
    const auto got = rows(c);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(std::get<1>(got[0]), Opt("Changed"));
    EXPECT_EQ(std::get<1>(got[1]), Opt("New"));
    // The other connection's insert was committed as well.
    EXPECT_EQ(text("SELECT value AS v FROM settings WHERE code = 'x'"), Opt("y"));
}

// "important\0.csv" would be cut at the NUL and name "important".
TEST_F(ParticipantsFileTest, PathWithANulIsRefused) {
    const auto c = add_concours("individuel");
    put(file("important"), "numero,nom\n1,A\n");
    // The explicit length of 5 keeps the NUL inside the string.
    const std::string with_nul = file("important") + std::string("\0.csv", 5);
    EXPECT_EQ(export_to(c, with_nul),
              CommandReply(std::unexpected(std::string(
                  "Écriture du fichier impossible: Le chemin contient un caractère nul"))));
    auto [reply, err] = import_from(c, with_nul);
    EXPECT_EQ(reply, CommandReply(std::unexpected(std::string(
                         "Lecture du fichier impossible: Le chemin contient un caractère nul"))));
    EXPECT_EQ(err, "");
    // The file that the cut path would name is untouched, and nothing was imported.
    EXPECT_EQ(get(file("important")), "numero,nom\n1,A\n");
    EXPECT_TRUE(rows(c).empty());
}

TEST_F(ParticipantsFileTest, ByteOrderMarkIsSkipped) {
    const auto c = add_concours("individuel");
    // The three bytes of the UTF-8 byte order mark come before the header, whose first column must
    // still read numero.
    auto [reply, err] = import_text(c, "\xEF\xBB\xBFnumero,nom\n1,A\n");
    EXPECT_EQ(reply, CommandReply("null"));
    ASSERT_EQ(rows(c).size(), 1u);
    EXPECT_EQ(std::get<1>(rows(c)[0]), Opt("A"));
}

TEST_F(ParticipantsFileTest, FilesWithoutRecordsChangeNothing) {
    const auto c = add_concours("equipes");
    add(c, 1, std::nullopt, "A", "B");
    const auto before = rows(c);
    // An empty file, blank lines only, headers alone, a header of the other mode, and one line
    // taken as the header: with no record, nothing changes and no error is logged, even for
    // headers that would fail once records follow them.
    for (const std::string text :
         {"", "\n\n", "numero,joueur1,joueur2\n", "numero,nom\n", "1,Alice,Bruno\n"}) {
        auto [reply, err] = import_text(c, text);
        EXPECT_EQ(reply, CommandReply("null")) << text;
        EXPECT_EQ(err, "") << text;
        EXPECT_EQ(rows(c), before) << text;
    }
}

TEST_F(ParticipantsFileTest, FaultyRecordRollsBackTheWholeFile) {
    const auto c = add_concours("equipes");
    add(c, 1, std::nullopt, "A", "B", "Lot");
    const auto before = rows(c);
    struct Case {
        const char* what;
        std::string text;
    };
    // Each file fails as a whole. In the first, numbers 1 and 2 read well before 12.0 fails, yet
    // row 1 keeps its old names.
    const std::vector<Case> cases{
        {"bad numero after good records", "numero,joueur1,joueur2\n1,New,Names\n2,C,D\n12.0,E,F\n"},
        {"field count", "numero,joueur1,joueur2\n2,C,D\n3,E,F,G\n"},
        {"line of spaces", "numero,joueur1,joueur2\n2,C,D\n   \n"},
        {"missing column", "numero,joueur1\n2,C\n"},
        {"column named twice", "numero,joueur1,joueur2,numero\n2,C,D,2\n"},
        {"capital N", "Numero,joueur1,joueur2\n2,C,D\n"},
        {"individual file", "numero,nom\n2,C\n"},
        {"first line taken as header", "1,A,B\n2,C,D\n"},
        {"numero with a space", "numero,joueur1,joueur2\n 2,C,D\n"},
    };
    for (const auto& k : cases) {
        auto [reply, err] = import_text(c, k.text);
        EXPECT_EQ(reply, CommandReply(std::unexpected(std::string("Erreur CSV")))) << k.what;
        EXPECT_TRUE(err.starts_with("IMPORT PARTICIPANTS FAILED: Csv(")) << k.what << ": " << err;
        // The only newline is the last character, so the failure is logged as exactly one line.
        EXPECT_TRUE(err.ends_with(")\n") && err.find('\n') == err.size() - 1)
            << k.what << ": " << err;
        EXPECT_EQ(rows(c), before) << k.what;
    }
}

TEST_F(ParticipantsFileTest, DatabaseFailureMidwayRollsBack) {
    const auto c = add_concours("individuel");
    add(c, 1, "Keep", std::nullopt, std::nullopt, "Lot");
    const auto before = rows(c);
    // The trigger aborts the insert of number 99, after numbers 1 and 2 have been handled.
    exec(
        "CREATE TRIGGER refuse_99 BEFORE INSERT ON participants WHEN NEW.numero = 99 "
        "BEGIN SELECT RAISE(ABORT, 'numero 99 refused'); END");
    // The engine's code 1811 and the trigger's text reach the answer, and the earlier changes are
    // rolled back.
    auto [reply, err] = import_text(c, "numero,nom\n1,Changed\n2,New\n99,Refused\n");
    ASSERT_FALSE(reply);
    EXPECT_EQ(
        reply.error(),
        "Erreur base de données: error returned from database: (code: 1811) numero 99 refused");
    EXPECT_TRUE(err.starts_with("IMPORT PARTICIPANTS FAILED: Database(")) << err;
    EXPECT_EQ(rows(c), before);
}

TEST_F(ParticipantsFileTest, UnreadableFileLeavesDatabaseAlone) {
    const auto c = add_concours("individuel");
    add(c, 1, "Keep", std::nullopt, std::nullopt);
    const auto before = rows(c);
    // The lone 0xE9 bytes are not valid UTF-8, so this file fails while it is being read.
    put(file("latin1.csv"), "numero,nom\n1,Chlo\xE9\n2,Ren\xE9\n");

    struct Case {
        std::int64_t concours;
        std::string path;
        std::string answer;
    };
    const std::vector<Case> cases{
        {c, file("latin1.csv"),
         "Lecture du fichier impossible: stream did not contain valid UTF-8"},
        {c, file("none.csv"),
         "Lecture du fichier impossible: Fichier ou dossier introuvable (os error 2)"},
        {c, dir_.path().string(), "Lecture du fichier impossible: Est un dossier (os error 21)"},
        {c, "/dev/zero", "Lecture du fichier impossible: Ce chemin ne désigne pas un fichier"},
        // Nothing is looked up before the file reads: not even the tournament.
        {c + 100, file("none.csv"),
         "Lecture du fichier impossible: Fichier ou dossier introuvable (os error 2)"},
    };
    // Read failures answer without writing to the error output, unlike CSV and database failures.
    for (const auto& k : cases) {
        auto [reply, err] = import_from(k.concours, k.path);
        EXPECT_EQ(reply, CommandReply(std::unexpected(k.answer))) << k.path;
        EXPECT_EQ(err, "") << k.path;
        EXPECT_EQ(rows(c), before);
    }
}

TEST_F(ParticipantsFileTest, TournamentAndModeFailuresAreReported) {
    const auto odd = add_concours("mixte");
    put(file("in.csv"), "numero,nom\n1,A\n");

    // Here the file reads well, so the missing tournament is reported from the database, with a
    // log line.
    auto [missing, err1] = import_from(odd + 100, file("in.csv"));
    EXPECT_EQ(missing, CommandReply(std::unexpected(kMissingRow)));
    EXPECT_EQ(err1, "IMPORT PARTICIPANTS FAILED: Database(no row where the query needed one)\n");

    // The tournament's mode mixte is refused as an invalid format, and nothing is stored.
    auto [mode, err2] = import_from(odd, file("in.csv"));
    EXPECT_EQ(mode, CommandReply(
                        std::unexpected(std::string("Format d'import invalide ou non reconnu"))));
    EXPECT_EQ(err2, "IMPORT PARTICIPANTS FAILED: InvalidFormat\n");
    EXPECT_TRUE(rows(odd).empty());
}

TEST_F(ParticipantsFileTest, LockedRegistrationsDoNotStopTheImport) {
    const auto c = add_concours("individuel");
    exec("UPDATE concours SET inscriptions_bloquees = 1 WHERE id = " + std::to_string(c));
    // inscriptions_bloquees does not stop an import.
    auto [reply, err] = import_text(c, "numero,nom\n1,A\n");
    EXPECT_EQ(reply, CommandReply("null"));
    EXPECT_EQ(rows(c).size(), 1u);
}

TEST_F(ParticipantsFileTest, ExportThenImportKeepsParticipants) {
    const auto c = add_concours("equipes");
    // A comma, quotes and a newline inside fields survive the round trip. nom is dropped in team
    // mode, the missing second player comes back as an empty text, and the prize stays because the
    // merge keeps it.
    const auto a = add(c, 1, std::nullopt, "Al, \"ice\"", "B\nob", "Lot");
    const auto b = add(c, 2, "Nom", "Solo", std::nullopt);
    ASSERT_EQ(export_to(c, file("round.csv")), CommandReply("null"));
    auto [reply, err] = import_from(c, file("round.csv"));
    EXPECT_EQ(reply, CommandReply("null"));
    EXPECT_EQ(rows(c), (std::vector<Row>{{1, std::nullopt, "Al, \"ice\"", "B\nob", "Lot", a},
                                         {2, std::nullopt, "Solo", "", std::nullopt, b}}));
}

TEST_F(ParticipantsFileTest, RouterRunsBothCommands) {
    const auto c = add_concours("individuel");
    put(file("in.csv"), "numero,nom\n4,Routed\n");
    auto call = [&](std::string_view name, const std::string& path) {
        return routed(name, json::to_compact(args(c, path)));
    };
    // Both commands route by name with the JSON arguments built by args, and a failure comes back
    // as a JSON string.
    EXPECT_EQ(call("import_participants", file("in.csv")),
              std::make_pair(true, std::string("null")));
    EXPECT_EQ(call("export_participants", file("out.csv")),
              std::make_pair(true, std::string("null")));
    EXPECT_EQ(get(file("out.csv")), "numero,nom\n4,Routed\n");
    EXPECT_EQ(
        call("export_participants", file("no/out.csv")),
        std::make_pair(false, std::string("\"Écriture du fichier impossible: Fichier ou dossier "
                                          "introuvable (os error 2)\"")));
}

// Every reference list file, imported through the command into a fresh
// tournament: what is stored is what the file reads as, or nothing at all.
struct ReferenceImport {
    // The folder of reference files, and the tournament mode they are imported under.
    const char* folder;
    const char* mode;
};

class ReferenceImportTest
    : public ParticipantsFileTest,
      public ::testing::WithParamInterface<std::pair<ReferenceImport, fs::path>> {};

TEST_P(ReferenceImportTest, StoresWhatTheFileReads) {
    // Beside each input, a .expected file holds lines of the form ERROR, READ_ERROR: <text> or ROW
    // <json>; any other line is ignored.
    const auto& [ref, input] = GetParam();
    const bool equipes = std::string(ref.mode) == "equipes";
    const auto c = add_concours(ref.mode);
    auto [reply, err] = import_from(c, input.string());

    std::ifstream expected(input.string() + ".expected", std::ios::binary);
    std::vector<Row> want;
    bool failed = false;
    std::string read_error;
    for (std::string line; std::getline(expected, line);) {
        if (line == "ERROR") failed = true;
        // 12 is the length of the READ_ERROR: prefix, its space included.
        if (line.starts_with("READ_ERROR: ")) read_error = line.substr(12);
        if (!line.starts_with("ROW ")) continue;
        auto v = json::parse(std::string_view(line).substr(4));
        ASSERT_TRUE(v) << line;
        const auto text = [&](const char* key) {
            return Opt(std::string(*v->find(key)->get_string()));
        };
        // Only the mode's name columns are filled. The prize is NULL because the tournament is
        // fresh, and the id is left at 0.
        want.emplace_back(v->find("numero")->as_int(), equipes ? std::nullopt : text("nom"),
                          equipes ? text("joueur1") : std::nullopt,
                          equipes ? text("joueur2") : std::nullopt, std::nullopt, 0);
    }
    auto got = rows(c);
    // Ids are zeroed on both sides, so only numbers and names are compared.
    for (auto& r : got) std::get<5>(r) = 0;  // ids are the database's
    // Tuples sort by numero first, matching the ORDER BY used by rows.
    std::sort(want.begin(), want.end());

    // A read error takes precedence over ERROR when both are listed.
    if (!read_error.empty()) {
        EXPECT_EQ(reply,
                  CommandReply(std::unexpected("Lecture du fichier impossible: " + read_error)));
        EXPECT_TRUE(got.empty());
    } else if (failed) {
        EXPECT_EQ(reply, CommandReply(std::unexpected(std::string("Erreur CSV"))));
        EXPECT_TRUE(err.starts_with("IMPORT PARTICIPANTS FAILED: Csv(")) << err;
        EXPECT_TRUE(got.empty()) << "nothing of a faulty file is stored";
    } else {
        EXPECT_EQ(reply, CommandReply("null"));
        EXPECT_EQ(err, "");
        EXPECT_EQ(got, want);
    }
}

// Pairs each reference file with its folder's mode and sorts the pairs by path, so the cases run
// in a stable order.
std::vector<std::pair<ReferenceImport, fs::path>> reference_imports() {
    std::vector<std::pair<ReferenceImport, fs::path>> out;
    for (ReferenceImport ref : {ReferenceImport{"csv-equipes", "equipes"},
                                ReferenceImport{"csv-individuel", "individuel"}}) {
        for (const auto& input : test::reference_cases(ref.folder)) out.emplace_back(ref, input);
    }
    std::sort(out.begin(), out.end(),
              [](const auto& a, const auto& b) { return a.second < b.second; });
    return out;
}

INSTANTIATE_TEST_SUITE_P(
    Reference, ReferenceImportTest, ::testing::ValuesIn(reference_imports()),
    [](const ::testing::TestParamInfo<std::pair<ReferenceImport, fs::path>>& info) {
        // Test names allow only letters, digits and underscores. The mode is put in front and
        // every other character of the stem becomes an underscore, so equipes with the stem
        // two-players.v2 gives equipes_two_players_v2.
        std::string name = std::string(info.param.first.mode) + "_";
        for (char c : info.param.second.stem().string())
            name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name;
    });

}  // namespace
}  // namespace dv
