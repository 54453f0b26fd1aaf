/*
 * Turns capabilities into a flat table of allowed operations and checks calls against it.
 * derive_permission_table checks each capability's window labels and permission identifiers. It
 * looks up each identifier in the built-in catalogue and merges the operations found into one
 * entry per operation, joining window labels without duplicates. Scope patterns from the catalogue
 * are merged into the opener's address list. check_operation and opener_allows then read that
 * table on each call: the first by exact operation name and window label, the second by
 * glob-matching the address.
 */
#include "desktop/permissions.hpp"

#include <algorithm>
#include <array>
#include <initializer_list>

namespace dv::desktop {

namespace {

// One catalogue row: a permission identifier, the operations it grants, and the address patterns
// it adds to the opener scope.
struct CatalogueEntry {
    std::string_view identifier;
    std::initializer_list<std::string_view> operations;
    std::initializer_list<std::string_view> scope;
};

// The framework's own catalogue: every facility's default set, plus one
// "allow-" permission per operation of the framework and the plugins.
const std::initializer_list<CatalogueEntry>& catalogue() {
    // Looked up linearly by exact identifier. Only "opener:default" and
    // "opener:allow-default-urls" carry scope patterns, so only they widen opener_scope. A
    // "default" row grants several operations at once, while each "allow-" row grants one.
    static const std::initializer_list<CatalogueEntry> entries = {
        {"core:app:default",
         {"plugin:app|version", "plugin:app|name", "plugin:app|framework_version",
          "plugin:app|identifier", "plugin:app|bundle_type", "plugin:app|register_listener",
          "plugin:app|remove_listener"},
         {}},
        {"core:app:allow-version", {"plugin:app|version"}, {}},
        {"core:app:allow-name", {"plugin:app|name"}, {}},
        {"core:app:allow-framework-version", {"plugin:app|framework_version"}, {}},
        {"core:app:allow-identifier", {"plugin:app|identifier"}, {}},
        {"core:app:allow-bundle-type", {"plugin:app|bundle_type"}, {}},
        {"core:app:allow-register-listener", {"plugin:app|register_listener"}, {}},
        {"core:app:allow-remove-listener", {"plugin:app|remove_listener"}, {}},
        {"core:app:allow-restart", {"plugin:app|restart"}, {}},
        {"core:app:allow-exit", {"plugin:app|exit"}, {}},

        {"core:event:default",
         {"plugin:event|listen", "plugin:event|unlisten", "plugin:event|emit",
          "plugin:event|emit_to"},
         {}},
        {"core:event:allow-listen", {"plugin:event|listen"}, {}},
        {"core:event:allow-unlisten", {"plugin:event|unlisten"}, {}},
        {"core:event:allow-emit", {"plugin:event|emit"}, {}},
        {"core:event:allow-emit-to", {"plugin:event|emit_to"}, {}},

        {"core:window:default",
         {"plugin:window|get_all_windows", "plugin:window|is_maximized"},
         {}},
        {"core:window:allow-get-all-windows", {"plugin:window|get_all_windows"}, {}},
        {"core:window:allow-is-maximized", {"plugin:window|is_maximized"}, {}},
        {"core:window:allow-close", {"plugin:window|close"}, {}},
        {"core:window:allow-show", {"plugin:window|show"}, {}},
        {"core:window:allow-hide", {"plugin:window|hide"}, {}},
        {"core:window:allow-set-focus", {"plugin:window|set_focus"}, {}},
        {"core:window:allow-start-dragging", {"plugin:window|start_dragging"}, {}},
        {"core:window:allow-minimize", {"plugin:window|minimize"}, {}},
        {"core:window:allow-maximize", {"plugin:window|maximize"}, {}},
        {"core:window:allow-unmaximize", {"plugin:window|unmaximize"}, {}},
        {"core:window:allow-available-monitors", {"plugin:window|available_monitors"}, {}},
        {"core:window:allow-primary-monitor", {"plugin:window|primary_monitor"}, {}},
        {"core:window:allow-set-fullscreen", {"plugin:window|set_fullscreen"}, {}},
        {"core:window:allow-set-position", {"plugin:window|set_position"}, {}},
        {"core:window:allow-set-size", {"plugin:window|set_size"}, {}},
        {"core:window:allow-destroy", {"plugin:window|destroy"}, {}},
        {"core:window:allow-set-title", {"plugin:window|set_title"}, {}},

        {"core:webview:default", {}, {}},
        {"core:webview:allow-create-webview-window", {"plugin:webview|create_webview_window"}, {}},

        {"opener:default",
         {"plugin:opener|open_url", "plugin:opener|reveal_item_in_dir"},
         {"mailto:*", "tel:*", "http://*", "https://*"}},
        {"opener:allow-open-url", {"plugin:opener|open_url"}, {}},
        {"opener:allow-reveal-item-in-dir", {"plugin:opener|reveal_item_in_dir"}, {}},
        {"opener:allow-default-urls", {}, {"mailto:*", "tel:*", "http://*", "https://*"}},

        {"updater:default",
         {"plugin:updater|check", "plugin:updater|download", "plugin:updater|install",
          "plugin:updater|download_and_install"},
         {}},
        {"updater:allow-check", {"plugin:updater|check"}, {}},
        {"updater:allow-download", {"plugin:updater|download"}, {}},
        {"updater:allow-install", {"plugin:updater|install"}, {}},
        {"updater:allow-download-and-install", {"plugin:updater|download_and_install"}, {}},

        {"dialog:default",
         {"plugin:dialog|ask", "plugin:dialog|confirm", "plugin:dialog|message",
          "plugin:dialog|open", "plugin:dialog|save"},
         {}},
        {"dialog:allow-ask", {"plugin:dialog|ask"}, {}},
        {"dialog:allow-confirm", {"plugin:dialog|confirm"}, {}},
        {"dialog:allow-message", {"plugin:dialog|message"}, {}},
        {"dialog:allow-open", {"plugin:dialog|open"}, {}},
        {"dialog:allow-save", {"plugin:dialog|save"}, {}},
    };
    return entries;
}

// Name characters are lowercase ASCII letters, digits and '-'; uppercase and '_' are rejected.
bool is_name_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
}

// A name is non-empty and does not start or end with '-'. For example, "allow-close" passes, while
// "-close" and "close-" fail.
bool is_name(std::string_view s) {
    return !s.empty() && s.front() != '-' && s.back() != '-' &&
           std::all_of(s.begin(), s.end(), is_name_char);
}

// "<facility>:<name>" where the facility is "core:<area>" or a plugin name.
bool valid_identifier(std::string_view id) {
    // The split is at the last colon. So "core:window:allow-close" gives facility "core:window"
    // and name "allow-close", and "dialog:default" gives facility "dialog". An identifier with no
    // colon is invalid.
    auto colon = id.rfind(':');
    if (colon == std::string_view::npos) return false;
    std::string_view facility = id.substr(0, colon);
    std::string_view name = id.substr(colon + 1);
    if (!is_name(name)) return false;
    // For a "core:" facility, only the area after the prefix must be a name. Any other facility
    // must be a single name, so "a:b:c" fails because "a:b" contains a colon.
    if (facility.starts_with("core:")) return is_name(facility.substr(5));
    return is_name(facility);
}

// Labels are looser than identifiers: uppercase letters, '_', '/' and ':' are also allowed, but an
// empty label is not.
bool valid_label(std::string_view label) {
    if (label.empty()) return false;
    return std::all_of(label.begin(), label.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '-' || c == '_' || c == '/' || c == ':';
    });
}

}  // namespace

// Grants every listed permission to the three named windows, for pages of the app origin only.
// Every identifier here must exist in the catalogue, or derive_permission_table fails.
Capability main_capability() {
    return Capability{
        .identifier = "main-capability",
        .description = "Permissions principales de l’application",
        .windows = {"splash", "main", "ecran-salle"},
        .local = true,
        .permissions =
            {
                "core:app:default",
                "core:event:default",
                "opener:default",
                "opener:allow-open-url",
                "updater:allow-check",
                "updater:default",
                "dialog:default",
                "dialog:allow-open",
                "dialog:allow-save",
                "core:window:allow-is-maximized",
                "core:window:allow-close",
                "core:window:allow-show",
                "core:window:allow-hide",
                "core:window:allow-set-focus",
                "core:window:allow-start-dragging",
                "core:window:allow-minimize",
                "core:window:allow-maximize",
                "core:window:allow-unmaximize",
                "core:window:allow-available-monitors",
                "core:window:allow-primary-monitor",
                "core:window:allow-get-all-windows",
                "core:window:allow-set-fullscreen",
                "core:window:allow-set-position",
                "core:window:allow-set-size",
                "core:window:allow-destroy",
                "core:webview:allow-create-webview-window",
            },
    };
}

// The first bad label, bad identifier or unknown identifier stops the whole derivation and returns
// its message; no partial table is returned. A capability's labels are all checked before any of
// its permissions.
std::expected<PermissionTable, std::string> derive_permission_table(
    std::span<const Capability> capabilities) {
    PermissionTable table;
    for (const Capability& cap : capabilities) {
        for (const std::string& label : cap.windows) {
            if (!valid_label(label))
                return std::unexpected("invalid window label pattern `" + label +
                                       "` in capability " + cap.identifier);
        }
        for (const std::string& id : cap.permissions) {
            if (!valid_identifier(id))
                return std::unexpected("invalid permission identifier `" + id + "` in capability " +
                                       cap.identifier);
            const auto& cat = catalogue();
            auto entry = std::find_if(cat.begin(), cat.end(),
                                      [&](const CatalogueEntry& e) { return e.identifier == id; });
            if (entry == cat.end())
                return std::unexpected("unknown permission `" + id + "` in capability " +
                                       cap.identifier);
            // Operations are matched linearly, so each one has at most one entry. local_only is
            // taken from the capability that first adds the operation; a later capability with the
            // same operation only adds its window labels. For example, two capabilities granting
            // "plugin:window|close" to "main" and to "splash" give one entry with windows {main,
            // splash}.
            for (std::string_view op : entry->operations) {
                auto it =
                    std::find_if(table.operations.begin(), table.operations.end(),
                                 [&](const AllowedOperation& a) { return a.operation == op; });
                if (it == table.operations.end()) {
                    table.operations.push_back({std::string(op), {}, cap.local});
                    it = std::prev(table.operations.end());
                }
                for (const std::string& label : cap.windows) {
                    if (std::find(it->windows.begin(), it->windows.end(), label) ==
                        it->windows.end())
                        it->windows.push_back(label);
                }
            }
            // Scope patterns are shared by all windows and capabilities, not tied to labels, and
            // are kept without duplicates.
            for (std::string_view pattern : entry->scope) {
                if (std::find(table.opener_scope.begin(), table.opener_scope.end(), pattern) ==
                    table.opener_scope.end())
                    table.opener_scope.emplace_back(pattern);
            }
        }
    }
    return table;
}

std::optional<std::string> check_operation(const PermissionTable& table, std::string_view operation,
                                           const CallOrigin& origin) {
    // Only the first entry with this operation is considered. If it is local-only and the page is
    // not local, or if the window label is absent, the loop breaks and the call is refused. An
    // operation not in the table is refused the same way.
    for (const AllowedOperation& a : table.operations) {
        if (a.operation != operation) continue;
        if (a.local_only && !origin.local) break;
        if (std::find(a.windows.begin(), a.windows.end(), origin.label) != a.windows.end())
            return std::nullopt;
        break;
    }
    return "Command " + std::string(operation) + " not allowed by ACL";
}

bool glob_match(std::string_view pattern, std::string_view text) {
    // Iterative match with one backtrack point: linear enough for addresses.
    std::size_t p = 0, t = 0, star = std::string_view::npos, mark = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            mark = t;
        } else if (p < pattern.size() && pattern[p] == text[t]) {
            ++p;
            ++t;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            t = ++mark;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

// An address is allowed when any scope pattern matches it whole. With an empty scope, every
// address is refused.
bool opener_allows(const PermissionTable& table, std::string_view url) {
    return std::any_of(table.opener_scope.begin(), table.opener_scope.end(),
                       [&](const std::string& pattern) { return glob_match(pattern, url); });
}

}  // namespace dv::desktop
