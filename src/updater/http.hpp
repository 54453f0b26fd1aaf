// HTTPS fetches for the updater (libcurl): https only, redirects included,
// certificates always checked.
#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

namespace dv::updater {

struct FetchOptions {
    std::chrono::milliseconds timeout{0};  // whole transfer; 0: none
    std::string ca_file;                   // trust anchors instead of the system store
    std::size_t max_bytes = 0;             // 0: no limit
    bool abort_when_stalled = false;       // give up after 30 s without data
};

// Refuses anything but an absolute https address with a host.
std::expected<void, std::string> require_https(std::string_view url);

std::expected<std::string, std::string> fetch_text(const std::string& url,
                                                   const FetchOptions& options);

// Writes the body to `fd` (left open).
std::expected<void, std::string> fetch_to_fd(const std::string& url, const FetchOptions& options,
                                             int fd);

}  // namespace dv::updater
