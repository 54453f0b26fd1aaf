// The update manifest, our own JSON form:
// {"version": "1.3.0", "notes": "…", "pub_date": "2026-12-01T10:00:00Z",
//  "platforms": {"linux-x86_64": {"url": "https://…", "signature": "<Base64 of the .minisig>"},
//                "windows-x86_64": {…}}}
// "notes" and "pub_date" may be absent or null.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace dv::updater {

struct Manifest {
    struct Installer {
        std::string url;
        std::string signature;
    };
    std::string version;  // a valid semantic version
    std::optional<std::string> notes;
    std::optional<std::string> pub_date;
    std::optional<Installer> installer;  // the entry of the requested platform
};

std::expected<Manifest, std::string> parse_manifest(std::string_view text,
                                                    std::string_view platform);

}  // namespace dv::updater
