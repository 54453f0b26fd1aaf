// The pages reach the core only through the typed calls of ui/lib/api, which name
// their command as a text: a name misspelt there passes the pages' types, lint and
// tests, and fails only in the running program. Checked here both ways against the
// router's table, before any end-to-end test.

#include "commands/router.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace dv::test {
namespace {

namespace fs = std::filesystem;

// Commands of the core that no typed call names, and why the pages do without.
struct NotCalled {
    // Both fields are checked only through mismatches: name must be a command the router registers
    // and must be named by no typed call, while reason is read by people alone.
    std::string_view name, reason;
};
// Each entry excuses one registered command from having a typed call. A name that is not
// registered, or that some typed call does name, is reported itself, so the list cannot drift away
// from either the core or the pages.
constexpr NotCalled kNotCalled[] = {
    {"reset_settings_command", "the settings page offers no reset; it answers any other caller"},
    {"get_concours_name", "the pages read the whole tournament (get_concours)"},
    {"update_concours", "the edit page shows a tournament's rules read-only"},
    {"get_table", "the pages read a round's tables all at once (get_tables)"},
    {"create_tables_for_partie",
     "the draw seats the tables (effectuer_tirage); the end-to-end tests seat them by hand"},
};

// One invoke call found in a page module; a command called from several places gives one entry per
// call.
struct TypedCall {
    std::string file;     // as the pages' folder names it: ui/lib/api/<area>.ts
    std::string command;  // empty when the call names it by no written text
};

// The command each call of the bridge's invoke names in one module's text, in order.
std::vector<std::string> invoked_names(const std::string& source) {
    // Matches the word invoke, then an optional type argument in angle brackets that holds no
    // parentheses (nested brackets such as <Array<Record<string, number>>> included), then the
    // opening parenthesis and, if present, a single- or double-quoted literal on one line. Group 1
    // holds a single-quoted name and group 2 a double-quoted one. Whitespace, line breaks
    // included, may sit between the parts. An import of invoke has no parenthesis after it and is
    // not matched.
    static const std::regex call(
        R"re(\binvoke\s*(?:<[^()]*>)?\s*\(\s*(?:'([^'\n]*)'|"([^"\n]*)")?)re");
    std::vector<std::string> out;
    for (auto m = std::sregex_iterator(source.begin(), source.end(), call);
         m != std::sregex_iterator(); ++m) {
        // With no quoted literal, neither group matched and an unmatched group's str() is empty,
        // so a call that names its command through a variable yields an empty name.
        out.push_back((*m)[1].matched ? (*m)[1].str() : (*m)[2].str());
    }
    return out;
}

// Reads only the .ts modules that sit directly in DV_UI_DIR/lib/api, not those in its subfolders,
// and collects every call of each. The order of files follows the directory listing, which the
// filesystem decides.
std::vector<TypedCall> typed_calls_of_the_pages() {
    std::vector<TypedCall> out;
    for (const auto& entry : fs::directory_iterator(fs::path(DV_UI_DIR) / "lib/api")) {
        const std::string name = entry.path().filename().string();
        // Test modules are left out, so what they invoke counts neither as a typed call nor
        // against a command.
        if (!name.ends_with(".ts") || name.ends_with(".test.ts")) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        for (std::string& command : invoked_names(text.str()))
            out.push_back({"ui/lib/api/" + name, std::move(command)});
    }
    return out;
}

// Every disagreement between the typed calls and the core's commands, one text each.
std::vector<std::string> mismatches(const std::vector<TypedCall>& calls,
                                    std::span<const std::string_view> commands,
                                    std::span<const NotCalled> not_called) {
    // std::less<> lets both sets be searched with string_view names without first building a
    // string.
    const std::set<std::string, std::less<>> core(commands.begin(), commands.end());
    std::set<std::string, std::less<>> named;
    std::vector<std::string> out;
    for (const TypedCall& c : calls) {
        named.insert(c.command);
        if (c.command.empty()) {
            out.push_back(c.file +
                          " calls invoke with a command name that is not written out: write "
                          "the name as a text in the call");
        } else if (!core.contains(c.command)) {
            out.push_back(c.file + " calls '" + c.command +
                          "', which is no command of the core (src/commands/router.cpp)");
        }
    }
    // Second pass: each excused name must be registered and must be called by no typed call.
    for (const NotCalled& n : not_called) {
        if (!core.contains(n.name)) {
            out.push_back("'" + std::string(n.name) +
                          "' is listed as not called by the pages but is no command of the core");
        } else if (named.contains(n.name)) {
            out.push_back("'" + std::string(n.name) +
                          "' is listed as not called by the pages, yet a typed call names it");
        }
    }
    // Third pass, in the order the core lists its commands: a command is reported only when it is
    // both uncalled and unexcused.
    for (std::string_view command : commands) {
        const bool listed =
            std::ranges::any_of(not_called, [&](const NotCalled& n) { return n.name == command; });
        if (!named.contains(command) && !listed) {
            out.push_back("'" + std::string(command) +
                          "' is a command of the core that no typed call in ui/lib/api names: "
                          "add its typed call, or list it in kNotCalled with the reason the "
                          "pages don't call it");
        }
    }
    return out;
}

// Stopping when no call is found keeps an empty folder from showing up as every command reported
// uncalled.
TEST(PageCalls, TypedCallsNameExactlyTheCommandsOfTheCore) {
    const std::vector<TypedCall> calls = typed_calls_of_the_pages();
    ASSERT_FALSE(calls.empty()) << "no typed call found in " << DV_UI_DIR << "/lib/api";
    // One failure per problem, so a single run lists every disagreement.
    for (const std::string& problem : mismatches(calls, registered_command_names(), kNotCalled))
        ADD_FAILURE() << problem;
}

// Each case is laid out as the formatter writes it: nested type arguments, the name alone on its
// line with a trailing comma, double quotes, two calls on one line, a name held in a variable, and
// an import that is no call.
TEST(PageCalls, FindsTheCommandOfEveryCallAsPrettierWritesIt) {
    struct Case {
        std::string source;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {"return invoke<void>('delete_participant', { id });", {"delete_participant"}},
        {"return invoke<void>(\n    'set_setting_command',\n    { code },\n  );",
         {"set_setting_command"}},
        {"invoke<Array<Record<string, number>>>(\"get_tables\")", {"get_tables"}},
        {"invoke('count_concours'); invoke<number>('get_concours', { id })",
         {"count_concours", "get_concours"}},
        // A name held in a variable cannot be checked: it counts as a call without a name.
        {"invoke<void>(command, args)", {""}},
        {"import { invoke } from '../bridge';", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(invoked_names(c.source), c.names) << c.source;
}

TEST(PageCalls, DisagreementsEitherWayAreEachNamed) {
    constexpr std::string_view commands[] = {"get_participants", "delete_participant", "get_table"};
    constexpr NotCalled get_table[] = {{"get_table", "read with the others"}};
    const auto a = [](std::string command) {
        return TypedCall{"ui/lib/api/participants.ts", std::move(command)};
    };
    struct Case {
        std::vector<TypedCall> calls;
        std::vector<NotCalled> not_called;
        std::vector<std::string> problems;
    };
    // The misspelt case gives two texts, with the unknown name first because the calls are checked
    // before the core's list. In the last case get_table stays excused while the listed slip is
    // reported.
    const Case cases[] = {
        {{a("get_participants"), a("delete_participant")}, {get_table[0]}, {}},
        {{a("get_participants"), a("delete_particpant")},
         {get_table[0]},
         {"ui/lib/api/participants.ts calls 'delete_particpant', which is no command of the core "
          "(src/commands/router.cpp)",
          "'delete_participant' is a command of the core that no typed call in ui/lib/api names: "
          "add its typed call, or list it in kNotCalled with the reason the pages don't call it"}},
        {{a("get_participants"), a("delete_participant"), a("get_table")},
         {get_table[0]},
         {"'get_table' is listed as not called by the pages, yet a typed call names it"}},
        {{a("get_participants"), a("delete_participant"), a("")},
         {get_table[0], {"get_tabel", "a slip"}},
         {"ui/lib/api/participants.ts calls invoke with a command name that is not written out: "
          "write the name as a text in the call",
          "'get_tabel' is listed as not called by the pages but is no command of the core"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(mismatches(c.calls, commands, c.not_called), c.problems)
            << c.calls.size() << " calls";
    }
}

}  // namespace
}  // namespace dv::test
