/*
 * Tests how the data-folder paths are built. join_path adds one component using a given separator.
 * data_folder_path and database_file_path then stack Donnevale, db and belote.db on a root.
 * local_app_data_root picks that root from environment variables, read through an injected lookup.
 * fake_env stands in for the process environment, so each case sees only its own map.
 */
#include "main/data_dir.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace dv {
namespace {

struct JoinCase {
    const char* path;
    const char* component;
    char separator;
    const char* joined;
};

// With '\\', either slash counts as an existing trailing separator, and a bare drive such as "C:"
// gets none, so the result stays drive-relative. An empty path gives the component alone, and
// percent sequences are left as written. With '/', a trailing backslash is ordinary text.
TEST(JoinPathTest, WindowsAndPosixForms) {
    const JoinCase cases[] = {
        // Windows form
        {"C:\\Users\\user\\AppData\\Local", "Donnevale", '\\',
         "C:\\Users\\user\\AppData\\Local\\Donnevale"},
        {"C:\\Local\\", "Donnevale", '\\', "C:\\Local\\Donnevale"},
        {"C:/Local/", "Donnevale", '\\', "C:/Local/Donnevale"},
        {"C:", "Donnevale", '\\', "C:Donnevale"},
        {"d:", "Donnevale", '\\', "d:Donnevale"},
        {"", "Donnevale", '\\', "Donnevale"},
        {"\\\\server\\share", "db", '\\', "\\\\server\\share\\db"},
        {"C:\\a%41b", "db", '\\', "C:\\a%41b\\db"},
        // POSIX form: only the slash is a separator, drives mean nothing.
        {"/home/u/.local/share", "Donnevale", '/', "/home/u/.local/share/Donnevale"},
        {"/tmp/", "Donnevale", '/', "/tmp/Donnevale"},
        {"/", "Donnevale", '/', "/Donnevale"},
        {"", "Donnevale", '/', "Donnevale"},
        {"C:", "Donnevale", '/', "C:/Donnevale"},
        {"a\\", "Donnevale", '/', "a\\/Donnevale"},
    };
    for (const JoinCase& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " + " + c.component);
        EXPECT_EQ(join_path(c.path, c.component, c.separator), c.joined);
    }
}

// A trailing separator on the root is not doubled, so both forms of the Windows root give the same
// file path.
TEST(JoinPathTest, DataFolderAndFile) {
    EXPECT_EQ(data_folder_path("C:\\Users\\user\\AppData\\Local", '\\'),
              "C:\\Users\\user\\AppData\\Local\\Donnevale\\db");
    EXPECT_EQ(database_file_path(data_folder_path("C:\\Users\\user\\AppData\\Local", '\\'), '\\'),
              "C:\\Users\\user\\AppData\\Local\\Donnevale\\db\\belote.db");
    EXPECT_EQ(database_file_path(data_folder_path("C:\\Users\\user\\AppData\\Local\\", '\\'), '\\'),
              "C:\\Users\\user\\AppData\\Local\\Donnevale\\db\\belote.db");
    // An empty value is the working directory.
    EXPECT_EQ(database_file_path(data_folder_path("", '\\'), '\\'), "Donnevale\\db\\belote.db");
    EXPECT_EQ(database_file_path(data_folder_path("", '/'), '/'), "Donnevale/db/belote.db");
    EXPECT_EQ(database_file_path(data_folder_path("/home/u/.local/share", '/'), '/'),
              "/home/u/.local/share/Donnevale/db/belote.db");
}

// The map is moved into the lambda so it outlives the argument. A missing name gives nullopt,
// which differs from a set but empty variable.
EnvLookup fake_env(std::map<std::string, std::string> vars) {
    return [vars = std::move(vars)](const char* name) -> std::optional<std::string> {
        auto it = vars.find(name);
        if (it == vars.end()) return std::nullopt;
        return it->second;
    };
}

// LOCALAPPDATA wins even when empty. XDG_DATA_HOME counts only when absolute and non-empty. HOME
// then gives HOME/.local/share, with its trailing slash not doubled ("/h/" gives
// "/h/.local/share"). A chosen variable with invalid UTF-8 is an error, with no fall back to HOME.
TEST(LocalAppDataRootTest, WhichVariableDecides) {
    struct Case {
        const char* name;
        std::map<std::string, std::string> vars;
        std::optional<std::string> root;  // nullopt: no usable folder
    };
    const Case cases[] = {
        {"LOCALAPPDATA first",
         {{"LOCALAPPDATA", "C:\\Local"}, {"XDG_DATA_HOME", "/x"}, {"HOME", "/h"}},
         "C:\\Local"},
        {"empty LOCALAPPDATA is kept (working directory)",
         {{"LOCALAPPDATA", ""}, {"HOME", "/h"}},
         ""},
        {"XDG_DATA_HOME without LOCALAPPDATA",
         {{"XDG_DATA_HOME", "/x/data"}, {"HOME", "/h"}},
         "/x/data"},
        {"relative XDG_DATA_HOME ignored",
         {{"XDG_DATA_HOME", "rel"}, {"HOME", "/h"}},
         "/h/.local/share"},
        {"empty XDG_DATA_HOME ignored",
         {{"XDG_DATA_HOME", ""}, {"HOME", "/h/"}},
         "/h/.local/share"},
        {"HOME alone", {{"HOME", "/home/anne"}}, "/home/anne/.local/share"},
        {"nothing set", {}, std::nullopt},
        {"empty HOME", {{"HOME", ""}}, std::nullopt},
        {"LOCALAPPDATA not UTF-8", {{"LOCALAPPDATA", "C:\\\xff"}, {"HOME", "/h"}}, std::nullopt},
        {"HOME not UTF-8", {{"HOME", "/h\xc3"}}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto root = local_app_data_root(fake_env(c.vars), '/');
        if (c.root) {
            ASSERT_TRUE(root) << root.error().cause;
            EXPECT_EQ(*root, *c.root);
        } else {
            // root holds a value only when this assertion fails, so the message prints the
            // unexpected path.
            ASSERT_FALSE(root) << *root;
            EXPECT_FALSE(root.error().cause.empty());
        }
    }
}

// The cause tells a missing variable ("not found") from one whose bytes are not UTF-8 ("not valid
// unicode").
TEST(LocalAppDataRootTest, CauseSaysAbsentOrNotUnicode) {
    auto absent = local_app_data_root(fake_env({}), '/');
    ASSERT_FALSE(absent);
    EXPECT_NE(absent.error().cause.find("not found"), std::string::npos);
    auto invalid = local_app_data_root(fake_env({{"LOCALAPPDATA", "\xff"}}), '/');
    ASSERT_FALSE(invalid);
    EXPECT_NE(invalid.error().cause.find("not valid unicode"), std::string::npos);
}

}  // namespace
}  // namespace dv
