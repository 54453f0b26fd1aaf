#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/wait.h>

namespace dv::testing {
namespace {

struct ToolRun {
    int exit_code = -1;
    std::string out;
};

class InvokeTool : public ::testing::Test {
protected:
    void SetUp() override {
        tool_ = std::string(DV_BINARY_DIR) + "/donnevale-invoke";
        if (!std::filesystem::exists(tool_)) GTEST_SKIP() << "donnevale-invoke is not built";
    }
    static std::string shell_quote(const std::string& s) {
        std::string q = "'";
        for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
        return q + "'";
    }
    ToolRun run(const std::string& command, const std::string& args = "") {
        std::string line = shell_quote(tool_) + " --data-dir " + shell_quote(dir_.path().string()) + " " +
                           shell_quote(command) + (args.empty() ? "" : " " + shell_quote(args)) + " 2>/dev/null";
        ToolRun r;
        FILE* pipe = ::popen(line.c_str(), "r");
        if (pipe == nullptr) return r;
        char buf[4096];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) r.out.append(buf, n);
        const int status = ::pclose(pipe);
        r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return r;
    }
    std::string tool_;
    test::TempDir dir_;
};

TEST_F(InvokeTool, RunsOneCommandAfterStartUp) {
    ToolRun first = run("count_concours");
    EXPECT_EQ(first.exit_code, 0);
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

    ToolRun unknown = run("Lock_concours", "{\"id\":3}");
    EXPECT_EQ(unknown.exit_code, 1);
    EXPECT_EQ(unknown.out, "event theme:init \"default\"\nerr \"Commande « Lock_concours » introuvable\"\n");

    ToolRun bad = run("get_concours", "{}");
    EXPECT_EQ(bad.exit_code, 1);
    EXPECT_NE(bad.out.find("err \"Argument « id » de la commande « get_concours » : valeur manquante\"\n"),
              std::string::npos);
}

}  // namespace
}  // namespace dv::testing
