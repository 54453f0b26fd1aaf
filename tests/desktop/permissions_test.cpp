/*
 * Tests the permission layer: main_capability is expanded by derive_permission_table into one
 * entry per operation, and check_operation refuses a call by its operation, its window label or
 * its origin. Malformed or unknown identifiers stop the derivation with a message that quotes
 * them, opener_allows holds addresses to the table's opener scope, and glob_match supplies the
 * star patterns of that scope.
 */
#include "desktop/permissions.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace dv::desktop {
namespace {

// Derives from the main capability alone; a failed derivation is recorded as a test failure, and
// an empty table is returned so that the caller's checks fail instead of reading an error value.
PermissionTable main_table() {
    Capability cap = main_capability();
    auto table = derive_permission_table(std::span<const Capability>(&cap, 1));
    EXPECT_TRUE(table.has_value()) << table.error();
    return table.value_or(PermissionTable{});
}

TEST(PermissionTable, MainCapabilityExpandsToTheThirtyNineOperations) {
    Capability cap = main_capability();
    // Twenty-six identifiers yield the 39 distinct operations below, so at least one of them
    // grants more than one operation.
    EXPECT_EQ(cap.permissions.size(), 26u);
    EXPECT_EQ(cap.windows, (std::vector<std::string>{"splash", "main", "ecran-salle"}));

    PermissionTable table = main_table();
    std::set<std::string> ops;
    for (const auto& a : table.operations) {
        ops.insert(a.operation);
        // The windows are compared as sets, so their order in an entry does not matter; every
        // entry must name all three windows and be limited to the app origin.
        std::set<std::string> windows(a.windows.begin(), a.windows.end());
        EXPECT_EQ(windows, (std::set<std::string>{"splash", "main", "ecran-salle"})) << a.operation;
        EXPECT_TRUE(a.local_only) << a.operation;
    }
    // The set drops repeats, so equal sizes mean no operation is listed twice in the table.
    EXPECT_EQ(table.operations.size(), ops.size()) << "one entry per operation";
    const std::set<std::string> expected = {
        "plugin:app|version",
        "plugin:app|name",
        "plugin:app|framework_version",
        "plugin:app|identifier",
        "plugin:app|bundle_type",
        "plugin:app|register_listener",
        "plugin:app|remove_listener",
        "plugin:event|listen",
        "plugin:event|unlisten",
        "plugin:event|emit",
        "plugin:event|emit_to",
        "plugin:opener|open_url",
        "plugin:opener|reveal_item_in_dir",
        "plugin:updater|check",
        "plugin:updater|download",
        "plugin:updater|install",
        "plugin:updater|download_and_install",
        "plugin:dialog|ask",
        "plugin:dialog|confirm",
        "plugin:dialog|message",
        "plugin:dialog|open",
        "plugin:dialog|save",
        "plugin:window|is_maximized",
        "plugin:window|close",
        "plugin:window|show",
        "plugin:window|hide",
        "plugin:window|set_focus",
        "plugin:window|start_dragging",
        "plugin:window|minimize",
        "plugin:window|maximize",
        "plugin:window|unmaximize",
        "plugin:window|available_monitors",
        "plugin:window|primary_monitor",
        "plugin:window|get_all_windows",
        "plugin:window|set_fullscreen",
        "plugin:window|set_position",
        "plugin:window|set_size",
        "plugin:window|destroy",
        "plugin:webview|create_webview_window",
    };
    // The count guards the literal list itself, since a doubled line in a set initializer would
    // vanish without notice.
    EXPECT_EQ(expected.size(), 39u);
    EXPECT_EQ(ops, expected);
    // Compared as a vector, so the order of the scope's patterns must match as well.
    EXPECT_EQ(table.opener_scope,
              (std::vector<std::string>{"mailto:*", "tel:*", "http://*", "https://*"}));
}

TEST(PermissionTable, ChecksOperationLabelAndOrigin) {
    PermissionTable table = main_table();
    struct Case {
        const char* op;
        const char* label;
        bool local;
        bool allowed;
    };
    // Each row gives the operation, the label of the calling window, whether its page is of the
    // app origin, and whether the call should go through.
    const Case cases[] = {
        {"plugin:window|close", "splash", true, true},
        {"plugin:webview|create_webview_window", "splash", true, true},
        {"plugin:updater|download_and_install", "splash", true, true},
        {"plugin:window|set_fullscreen", "ecran-salle", true, true},
        {"plugin:window|hide", "main", true, true},
        {"plugin:event|emit_to", "main", true, true},
        // Outside the table.
        {"plugin:app|restart", "main", true, false},
        {"plugin:window|set_title", "main", true, false},
        {"plugin:path|resolve_directory", "main", true, false},
        // A label the capability does not name, or one that only looks alike.
        {"plugin:window|close", "autre", true, false},
        {"plugin:window|close", "Main", true, false},
        {"plugin:window|close", "main ", true, false},
        {"plugin:window|close", "", true, false},
        // A page of another origin gets nothing.
        {"plugin:app|version", "main", false, false},
    };
    for (const Case& c : cases) {
        // An empty result means allowed; a refusal carries the same text whichever check failed,
        // so it names the command but not the reason.
        auto refused = check_operation(table, c.op, {c.label, c.local});
        if (c.allowed) {
            EXPECT_FALSE(refused.has_value()) << c.op << " from " << c.label;
        } else {
            ASSERT_TRUE(refused.has_value()) << c.op << " from " << c.label;
            EXPECT_EQ(*refused, std::string("Command ") + c.op + " not allowed by ACL");
        }
    }
}

TEST(PermissionTable, MalformedOrUnknownIdentifiersStopTheDerivation) {
    struct Case {
        std::string identifier;
        std::string fragment;
    };
    // The first four are rejected by their form (upper case, a lone word, an empty middle part, an
    // empty name after allow-); the last two are well formed but name no known permission.
    const Case cases[] = {
        {"core:window:Allow-Close", "invalid permission identifier"},
        {"window", "invalid permission identifier"},
        {"core::allow-close", "invalid permission identifier"},
        {"core:window:allow-", "invalid permission identifier"},
        {"core:window:allow-fly", "unknown permission"},
        {"shell:default", "unknown permission"},
    };
    for (const Case& c : cases) {
        Capability cap = main_capability();
        // The identifier is appended to an otherwise valid capability, so the failure can only
        // come from it, and the message must quote it.
        cap.permissions.push_back(c.identifier);
        auto table = derive_permission_table(std::span<const Capability>(&cap, 1));
        ASSERT_FALSE(table.has_value()) << c.identifier;
        EXPECT_NE(table.error().find(c.fragment), std::string::npos) << table.error();
        EXPECT_NE(table.error().find(c.identifier), std::string::npos) << table.error();
    }
    Capability bad_label = main_capability();
    // A label with a space also makes the derivation fail; only the failure is checked here, not
    // its message.
    bad_label.windows.push_back("ecran salle");
    EXPECT_FALSE(derive_permission_table(std::span<const Capability>(&bad_label, 1)).has_value());
}

TEST(OpenerScope, WebMailAndTelephoneAddressesOnly) {
    PermissionTable table = main_table();
    struct Case {
        const char* url;
        bool allowed;
    };
    const Case cases[] = {
        {"https://donnevale.fr/aide", true},   {"http://example.org", true},
        {"mailto:contact@donnevale.fr", true}, {"tel:+33123456789", true},
        {"file:///etc/passwd", false},         {"javascript:alert(1)", false},
        {"ftp://example.org", false},          {"HTTPS://example.org", false},
        {"app://localhost/", false},           {"", false},
        {" https://example.org", false},
    };
    for (const Case& c : cases) EXPECT_EQ(opener_allows(table, c.url), c.allowed) << c.url;
}

// A star stands for any run of characters, the empty one included, and the pattern must cover the
// whole text: a*c fails on abcd because of the trailing d, and tel:* fails on tel because the
// colon is missing.
TEST(GlobMatch, StarsMatchAnyRun) {
    EXPECT_TRUE(glob_match("*", ""));
    EXPECT_TRUE(glob_match("a*c", "ac"));
    EXPECT_TRUE(glob_match("a*c", "abbbc"));
    EXPECT_FALSE(glob_match("a*c", "abcd"));
    EXPECT_TRUE(glob_match("*.json", "x.y.json"));
    EXPECT_FALSE(glob_match("tel:*", "tel"));
}

}  // namespace
}  // namespace dv::desktop
