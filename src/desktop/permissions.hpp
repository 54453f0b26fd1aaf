// Which framework operations ("plugin:<area>|<op>") a page may call: the
// capability names windows and permission identifiers; the catalogue expands
// them into operations. Program commands are outside this table.
#pragma once

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace dv::desktop {

struct Capability {
    std::string identifier;
    std::string description;
    std::vector<std::string> windows;      // exact labels
    bool local = true;                     // pages of the app origin
    std::vector<std::string> permissions;  // "core:window:allow-close", "dialog:default", …
};

// The one capability of the program, shared by its three windows.
Capability main_capability();

// One allowed operation with the windows that may call it.
struct AllowedOperation {
    std::string operation;             // "plugin:window|close"
    std::vector<std::string> windows;  // exact-label patterns
    bool local_only = true;
};

struct PermissionTable {
    std::vector<AllowedOperation> operations;  // one entry per operation
    std::vector<std::string> opener_scope;     // glob patterns of addresses
};

// Checks each identifier's form and expands it through the catalogue. An
// identifier of a bad form or unknown to the catalogue is an error naming it.
std::expected<PermissionTable, std::string> derive_permission_table(
    std::span<const Capability> capabilities);

struct CallOrigin {
    std::string_view label;  // the calling window's label
    bool local = false;      // the page is of the app origin
};

// Empty when the call may run; else the refusal text
// "Command <op> not allowed by ACL".
std::optional<std::string> check_operation(const PermissionTable& table, std::string_view operation,
                                           const CallOrigin& origin);

// Glob match where '*' stands for any run of characters (none included).
bool glob_match(std::string_view pattern, std::string_view text);

// Whether the opener may open this address.
bool opener_allows(const PermissionTable& table, std::string_view url);

}  // namespace dv::desktop
