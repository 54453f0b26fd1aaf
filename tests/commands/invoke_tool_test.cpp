/*
 * Runs the built donnevale-invoke program as a child process on each test's own temporary data
 * folder, and checks what it prints on standard output and how it exits. start builds a shell
 * command line with every argument single-quoted, optionally under prlimit, and opens it with
 * popen; finish reads all output and closes the pipe to get the exit status; run does both in
 * turn. A run prints "event" lines and then one "ok" or "err" answer line, exiting with 0 or 1.
 * Starting several runs before finishing any lets them work on one data folder at the same time.
 */
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace dv::test {
namespace {

struct ToolRun {
    // Stays -1 when popen gave no pipe or when the program did not exit normally, for example when
    // a signal ended it.
    int exit_code = -1;
    std::string out;
};

class InvokeTool : public ::testing::Test {
  protected:
    void SetUp() override {
        tool_ = std::string(DV_BINARY_DIR) + "/donnevale-invoke";
        // The tool's path comes from DV_BINARY_DIR; without the program the test is skipped rather
        // than failed.
        if (!std::filesystem::exists(tool_)) GTEST_SKIP() << "donnevale-invoke is not built";
    }
    // Wraps the text in single quotes and turns each quote inside it into '\'' (close, escaped
    // quote, reopen), so O'B becomes 'O'\''B' and the shell passes any text through unchanged.
    static std::string shell_quote(const std::string& s) {
        std::string q = "'";
        for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
        return q + "'";
    }
    // Starts one run; `finish` reads what it printed and how it ended. Runs started
    // before any is finished go on at the same time.
    // `file_size_limit`: the largest file the run may write, in bytes (ulimit -f).
    FILE* start(const std::string& command, const std::string& args = "",
                std::optional<std::size_t> file_size_limit = std::nullopt) {
        // Error output goes to /dev/null, so `out` holds standard output only; with a limit,
        // prlimit --fsize sets the largest file size the program may write before it starts.
        std::string line =
            (file_size_limit ? "prlimit --fsize=" + std::to_string(*file_size_limit) + " " : "") +
            shell_quote(tool_) + " --data-dir " + shell_quote(dir_.path().string()) + " " +
            shell_quote(command) + (args.empty() ? "" : " " + shell_quote(args)) + " 2>/dev/null";
        return ::popen(line.c_str(), "r");
    }
    static ToolRun finish(FILE* pipe) {
        ToolRun r;
        // A failed popen gives empty output and exit code -1.
        if (pipe == nullptr) return r;
        char buf[4096];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) r.out.append(buf, n);
        const int status = ::pclose(pipe);
        // pclose waits for the program to end, so reading to end of file first keeps a full pipe
        // from blocking it.
        r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return r;
    }
    ToolRun run(const std::string& command, const std::string& args = "",
                std::optional<std::size_t> file_size_limit = std::nullopt) {
        return finish(start(command, args, file_size_limit));
    }
    static constexpr const char* kTournament =
        "{\"nom\":\"Printemps\",\"lieu\":null,\"date\":\"2025-04-12\",\"nb_parties\":4,"
        "\"min_points_equipe\":500,\"donnes_par_partie\":12,\"points_par_tour\":162,"
        "\"total_points_table\":1944,\"mode_participation\":\"equipes\",\"mode_tirage\":"
        "\"classement\","
        "\"reglement\":null}";
    // Creates a tournament; gives its id as the answer's text.
    std::string create_tournament() {
        ToolRun created = run("create_concours", std::string("{\"data\":") + kTournament + "}");
        EXPECT_EQ(created.exit_code, 0) << created.out;
        // The answer is the last "ok " line; substr drops those three characters and the final
        // newline, so "ok 7\n" gives "7", and a missing answer gives "".
        const std::size_t at = created.out.rfind("ok ");
        return at == std::string::npos ? ""
                                       : created.out.substr(at + 3, created.out.size() - at - 4);
    }
    std::string tool_;
    test::TempDir dir_;
};

TEST_F(InvokeTool, RunsOneCommandAfterStartUp) {
    ToolRun first = run("count_concours");
    EXPECT_EQ(first.exit_code, 0);
    // The first run creates the database under the data folder and announces the default theme
    // before answering.
    EXPECT_EQ(first.out, "event theme:init \"default\"\nok 0\n");
    EXPECT_TRUE(std::filesystem::exists(dir_.path() / "Donnevale" / "db" / "belote.db"));

    ToolRun set = run("set_setting_command", "{\"code\":\"theme\",\"value\":\"blue\"}");
    EXPECT_EQ(set.exit_code, 0);
    EXPECT_EQ(set.out, "event theme:init \"default\"\nevent theme:changed \"blue\"\nok null\n");
    EXPECT_EQ(run("get_setting_command", "{\"code\":\"theme\",\"default\":\"x\"}").out,
              "event theme:init \"blue\"\nok \"blue\"\n");
}

TEST_F(InvokeTool, FailuresAnswerErrAndExitOne) {
    ToolRun lock = run("lock_concours", "{\"id\":3}");
    EXPECT_EQ(lock.exit_code, 1);
    EXPECT_EQ(lock.out, "event theme:init \"default\"\nerr \"NotFound: Concours introuvable\"\n");

    // Command names are matched exactly, so a capital letter makes the command unknown.
    ToolRun unknown = run("Lock_concours", "{\"id\":3}");
    EXPECT_EQ(unknown.exit_code, 1);
    EXPECT_EQ(unknown.out,
              "event theme:init \"default\"\nerr \"Commande « Lock_concours » introuvable\"\n");

    ToolRun bad = run("get_concours", "{}");
    EXPECT_EQ(bad.exit_code, 1);
    EXPECT_NE(bad.out.find(
                  "err \"Argument « id » de la commande « get_concours » : valeur manquante\"\n"),
              std::string::npos);
}

// Past a file-size limit a write fails as on a full disk: the command answers
// its usual write error and the process is not ended by the limit's signal.
TEST_F(InvokeTool, AFileSizeLimitIsAWriteError) {
    const std::string data = kTournament;
    const std::string id = create_tournament();
    ASSERT_FALSE(id.empty());
    const auto file = [&](const char* name) { return (dir_.path() / name).string(); };

    struct Case {
        const char* command;
        std::string args;
        const char* answer;
    };
    const std::vector<Case> cases{
        {"export_concours", "{\"concoursId\":" + id + ",\"path\":\"" + file("a.json") + "\"}",
         "err \"Fichier trop volumineux (os error 27)\"\n"},
        {"export_participants", "{\"concoursId\":" + id + ",\"path\":\"" + file("p.csv") + "\"}",
         "err \"Écriture du fichier impossible: Fichier trop volumineux (os error 27)\"\n"},
        {"create_concours", "{\"data\":" + data + "}", "err \"Erreur base de données: "},
    };
    for (const Case& c : cases) {
        // With a 16-byte limit, every case must fail with exit code 1 and its usual error answer.
        ToolRun r = run(c.command, c.args, 16);
        EXPECT_EQ(r.exit_code, 1) << c.command << ": " << r.out;
        EXPECT_NE(r.out.find(c.answer), std::string::npos) << c.command << ": " << r.out;
    }
    EXPECT_FALSE(std::filesystem::exists(file("a.json")));
    EXPECT_FALSE(std::filesystem::exists(file("p.csv")));
    // The refused create_concours added nothing; only the tournament made at the start is counted.
    EXPECT_EQ(run("count_concours").out, "event theme:init \"default\"\nok 1\n");
}

// Programs on one data folder that create a tournament's rounds at the same moment
// (two copies opening its rounds page) leave one round of each number.
TEST_F(InvokeTool, RoundsCreatedByManyProgramsAtOnceAreCreatedOnce) {
    const std::string id = create_tournament();
    ASSERT_FALSE(id.empty());
    std::vector<FILE*> runs;
    // All eight runs are started before any is finished, so they create the rounds at the same
    // time.
    for (int i = 0; i < 8; ++i)
        runs.push_back(start("create_parties", "{\"concoursId\":" + id + ",\"nbParties\":5}"));
    for (FILE* r : runs) {
        ToolRun done = finish(r);
        EXPECT_EQ(done.exit_code, 0) << done.out;
        EXPECT_NE(done.out.find("ok null\n"), std::string::npos) << done.out;
    }
    ToolRun rounds = run("get_parties", "{\"concoursId\":" + id + "}");
    std::vector<std::string> numeros;
    // Collects the text between each "numero": (9 characters) and the next comma, so each round's
    // number is read in the order it was listed.
    for (std::size_t at = rounds.out.find("\"numero\":"); at != std::string::npos;
         at = rounds.out.find("\"numero\":", at + 1))
        numeros.push_back(rounds.out.substr(at + 9, rounds.out.find(',', at) - at - 9));
    EXPECT_EQ(numeros, (std::vector<std::string>{"1", "2", "3", "4", "5"})) << rounds.out;
}

}  // namespace
}  // namespace dv::test
