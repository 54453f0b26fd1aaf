// Semantic versions (2.0.0): parsing and precedence.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dv::updater {

struct SemVer {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::vector<std::string> pre_release;  // dot-separated identifiers
    std::string build;                     // kept, but plays no part in precedence
};

// Strict form MAJOR.MINOR.PATCH[-PRE][+BUILD]; no leading "v", no leading
// zeros in numeric parts.
std::optional<SemVer> parse_semver(std::string_view text);

// Precedence: build metadata ignored, so 1.0.0+a and 1.0.0+b are equivalent.
std::strong_ordering precedence(const SemVer& a, const SemVer& b);

}  // namespace dv::updater
