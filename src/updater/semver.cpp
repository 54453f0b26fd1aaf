/*
 * Parses strict semantic versions and orders them by precedence. parse_semver works from the
 * right: everything after the first '+' is build metadata, then everything after the first '-' in
 * the rest is the pre-release, and what remains must be three numeric parts. precedence relies on
 * values from parse_semver, because its numeric comparison assumes identifiers without leading
 * zeros.
 */
#include "updater/semver.hpp"

#include <algorithm>
#include <charconv>

namespace dv::updater {
namespace {

bool is_digits(std::string_view s) {
    return !s.empty() && std::ranges::all_of(s, [](char c) { return c >= '0' && c <= '9'; });
}

bool is_identifier_char(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-';
}

std::optional<std::uint64_t> numeric(std::string_view s) {
    // Leading zeros are refused, so "0" passes but "01" does not.
    if (!is_digits(s) || (s.size() > 1 && s[0] == '0')) return std::nullopt;
    std::uint64_t v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // from_chars reports values above 2^64 - 1 as out of range, so "18446744073709551616" is
    // refused instead of wrapping.
    if (ec != std::errc{} || end != s.data() + s.size()) return std::nullopt;  // overflow
    return v;
}

// It always yields at least one part and keeps empty ones: "1..2" gives "1", "", "2", which lets
// callers reject empty identifiers.
std::vector<std::string_view> split(std::string_view s, char sep) {
    std::vector<std::string_view> parts;
    for (;;) {
        auto pos = s.find(sep);
        parts.push_back(s.substr(0, pos));
        if (pos == std::string_view::npos) return parts;
        s.remove_prefix(pos + 1);
    }
}

bool valid_identifiers(std::string_view s, bool numeric_rules) {
    for (auto id : split(s, '.')) {
        if (id.empty() || !std::ranges::all_of(id, is_identifier_char)) return false;
        // Only pre-release identifiers get the leading-zero rule, so build metadata like "001"
        // stays valid.
        if (numeric_rules && is_digits(id) && id.size() > 1 && id[0] == '0') return false;
    }
    return true;
}

}  // namespace

std::optional<SemVer> parse_semver(std::string_view text) {
    SemVer v;
    if (auto plus = text.find('+'); plus != std::string_view::npos) {
        auto build = text.substr(plus + 1);
        if (!valid_identifiers(build, false)) return std::nullopt;
        v.build = std::string(build);
        text = text.substr(0, plus);
    }
    // Identifiers may contain '-', so only the first dash splits: "1.0.0-alpha-1" has the single
    // pre-release identifier "alpha-1".
    if (auto dash = text.find('-'); dash != std::string_view::npos) {
        auto pre = text.substr(dash + 1);
        if (!valid_identifiers(pre, true)) return std::nullopt;
        for (auto id : split(pre, '.')) v.pre_release.emplace_back(id);
        text = text.substr(0, dash);
    }
    auto core = split(text, '.');
    if (core.size() != 3) return std::nullopt;
    auto major = numeric(core[0]), minor = numeric(core[1]), patch = numeric(core[2]);
    if (!major || !minor || !patch) return std::nullopt;
    v.major = *major;
    v.minor = *minor;
    v.patch = *patch;
    return v;
}

std::strong_ordering precedence(const SemVer& a, const SemVer& b) {
    if (auto c = a.major <=> b.major; c != 0) return c;
    if (auto c = a.minor <=> b.minor; c != 0) return c;
    if (auto c = a.patch <=> b.patch; c != 0) return c;
    // A release ranks above any of its pre-releases.
    if (a.pre_release.empty() || b.pre_release.empty())
        return a.pre_release.empty() <=> b.pre_release.empty();
    auto n = std::min(a.pre_release.size(), b.pre_release.size());
    for (std::size_t i = 0; i < n; ++i) {
        const auto& x = a.pre_release[i];
        const auto& y = b.pre_release[i];
        bool xn = is_digits(x), yn = is_digits(y);
        if (xn && yn) {
            // Same rules as parsing, so no leading zeros: longer means larger.
            if (auto c = x.size() <=> y.size(); c != 0) return c;
            // Digit strings of equal length compare lexically in numeric order, e.g. "19" before
            // "21".
            if (auto c = x <=> y; c != 0) return c;
        } else if (xn != yn) {
            // A numeric identifier ranks below an alphanumeric one: "1" before "alpha".
            return xn ? std::strong_ordering::less : std::strong_ordering::greater;
        } else if (auto c = x <=> y; c != 0) {
            return c;
        }
    }
    // When all shared identifiers are equal, the longer list ranks higher: "alpha" before
    // "alpha.1".
    return a.pre_release.size() <=> b.pre_release.size();
}

}  // namespace dv::updater
