// HTTPS fetches for the updater (libcurl): https only, redirects included,
// certificates always checked.
#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

namespace dv::updater {

// How fast a download must keep coming. No byte for `stall` gives up; past
// `grace`, the bytes received must keep up with `min_bytes_per_second`, so
// that n bytes are done within grace + n / rate whether or not the server
// declares their length. Zero: no such bound.
struct Pace {
    std::chrono::milliseconds stall{0};
    std::chrono::milliseconds grace{0};
    std::size_t min_bytes_per_second = 0;
};

struct FetchOptions {
    std::chrono::milliseconds timeout{0};  // whole transfer; 0: none
    std::string ca_file;                   // trust anchors instead of the system store
    std::size_t max_bytes = 0;             // 0: no limit
    Pace pace;
};

// Refuses anything but an absolute https address with a host.
std::expected<void, std::string> require_https(std::string_view url);

std::expected<std::string, std::string> fetch_text(const std::string& url,
                                                   const FetchOptions& options);

// Writes the body to `fd` (left open).
std::expected<void, std::string> fetch_to_fd(const std::string& url, const FetchOptions& options,
                                             int fd);

}  // namespace dv::updater
