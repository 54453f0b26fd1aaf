// The fixed application configuration, compiled into the executable.
#pragma once

#include "desktop/assets.hpp"
#include "desktop/permissions.hpp"
#include "desktop/window_options.hpp"

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

namespace dv::desktop {

struct Identity {
    std::string product_name;
    std::string version;  // checked as a semantic version
    std::string identifier;
    std::string package_name;
    std::string authors;
    std::string description;
};

struct ConfiguredWindow {
    WindowOptions options;
    bool create = true;  // made by the framework at start
};

struct Icon {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;  // row by row, 4 bytes a pixel
};

struct AppConfig {
    Identity identity;
    std::vector<ConfiguredWindow> windows;
    std::vector<Capability> capabilities;
    PermissionTable permissions;  // derived from the capabilities
    std::span<const Asset> assets;
    std::string updater_settings_json;  // {"endpoints":[…],"pubkey":"…"}
    Icon default_icon;
    // The web view's languages, most wanted first: the first one is the pages' locale
    // (dates, numbers) whatever the system's is.
    std::vector<std::string> page_languages;
};

// Assembles the configuration; an error names the malformed fixed value.
std::expected<AppConfig, std::string> build_app_config();

// The 256 × 256 RGBA application icon, drawn in code.
Icon draw_app_icon();

}  // namespace dv::desktop
