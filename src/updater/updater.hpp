// The update facility: asks the configured endpoint for a newer version,
// downloads the installer it names, checks its minisign signature against the
// configured public key and starts it. Both entry points block: the desktop
// layer runs them on the task runtime, never on the GTK main thread.
#pragma once

#include <sys/types.h>
#include <chrono>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "updater/build_settings.hpp"

namespace dv::updater {

// The program's own version, compared with the offered one.
inline constexpr std::string_view app_version = build::version;

// The product's endpoint and the public half of its update-signing key
// (Base64 of the minisign public-key file), as the build was configured.
inline constexpr std::string_view product_endpoint = build::endpoint;
inline constexpr std::string_view product_public_key = build::public_key;

struct Config {
    // Full https address of the manifest (path "/updates/latest.json").
    std::string endpoint{product_endpoint};
    // Base64 of a minisign public-key file (two lines).
    std::string pubkey{product_public_key};
    std::string current_version{app_version};
    // Key of this build in the manifest's "platforms" object.
    std::string platform = current_platform();
    // Trust anchors (PEM file) used instead of the system store, for a
    // private server; empty: the system store. Certificates are always checked.
    std::string ca_file;
    // Where the installer is downloaded; empty: $TMPDIR, else /tmp.
    std::string download_dir;

    static std::string current_platform();  // e.g. "linux-x86_64"
};

// Reads the "updater" plugin settings of the application configuration, given
// as JSON text: {"endpoints": ["https://…/updates/latest.json"], "pubkey": "…"}.
// Exactly one https endpoint is accepted.
std::expected<Config, std::string> config_from_settings(std::string_view settings_json);

// An update offered by the manifest for this platform.
struct Update {
    std::string version;               // as offered, e.g. "1.3.0"
    std::string current_version;       // the program's own
    std::optional<std::string> notes;  // the manifest's "notes"
    std::optional<std::string> date;   // the manifest's "pub_date"
    std::string url;                   // https address of the installer
    std::string signature;             // Base64 of the installer's .minisig file
};

// The offered update as a page is shown it, compact JSON:
// {"version", "currentVersion", "date": text|null, "body": notes|null}.
// (The caller adds the handle under which it keeps `update` for the page's
// later download_and_install.)
std::string to_json_text(const Update& update);

// Fetches the manifest within `timeout` (the whole exchange, connection
// included). No value: no newer version. Error: a French text (network, HTTP
// status, time-out, refused address, bad manifest).
std::expected<std::optional<Update>, std::string> check(const Config& config,
                                                        std::chrono::milliseconds timeout);

struct InstallStarted {
    pid_t pid = -1;     // the detached installer
    int exit_code = 0;  // the caller ends the program with this code
};

// When a download counts as failed: nothing received for `stall`; behind
// `min_bytes_per_second` once `grace` has passed, a bound that grows with the
// installer's size; or still running after `ceiling`. A hall's network that
// breaks the download must not hold the start for long.
struct DownloadLimits {
    std::chrono::milliseconds stall = std::chrono::seconds(15);
    std::chrono::milliseconds grace = std::chrono::seconds(15);
    std::size_t min_bytes_per_second = 32 * 1024;
    std::chrono::milliseconds ceiling = std::chrono::minutes(10);
};

// Downloads the installer, verifies its signature and only then starts it in
// a session of its own. On success the caller must end the program with
// `exit_code`. On any failure nothing is run, the download is removed and a
// French text is answered.
std::expected<InstallStarted, std::string> download_and_install(const Config& config,
                                                                const Update& update,
                                                                const DownloadLimits& limits = {});

}  // namespace dv::updater
