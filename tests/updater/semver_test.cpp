/*
 * Checks parse_semver and precedence against tables of version strings: which texts parse, which
 * parts a parsed version keeps, and how pairs of versions order. Each table row runs in a loop
 * that tags any failure with its text, so one bad row does not hide the others.
 */
#include "updater/semver.hpp"

#include <gtest/gtest.h>

#include <compare>
#include <string>
#include <vector>

namespace dv::updater {
namespace {

// Each row must parse exactly when it is marked valid. The rejected rows cover missing or extra
// parts, a prefix, leading zeros in numeric fields, empty identifiers, non-ASCII, leading space
// and a major one past the 64-bit maximum. The accepted row just under that maximum shows that the
// full unsigned range is kept.
TEST(SemVerParse, AcceptsOnlyTheStrictForm) {
    struct Case {
        const char* text;
        bool valid;
    };
    const std::vector<Case> cases = {
        {"1.2.3", true},
        {"0.0.0", true},
        {"10.20.30", true},
        {"1.0.0-alpha", true},
        {"1.0.0-alpha.1", true},
        {"1.0.0-0.3.7", true},
        {"1.0.0-x-y-z.--", true},
        {"1.0.0+20130313144700", true},
        {"1.0.0-beta+exp.sha.5114f85", true},
        {"1.0.0+001", true},  // leading zeros are fine in build metadata
        {"18446744073709551615.0.0", true},
        {"1.2", false},
        {"1.2.3.4", false},
        {"v1.2.3", false},
        {"01.2.3", false},
        {"1.02.3", false},
        {"1.2.03", false},
        {"1.2.3-", false},
        {"1.2.3-01", false},  // numeric pre-release identifier with a leading zero
        {"1.2.3-a..b", false},
        {"1.2.3+", false},
        {"1.2.3-é", false},
        {"1.2.-3", false},
        {" 1.2.3", false},
        {"", false},
        {"18446744073709551616.0.0", false},  // beyond 64 bits
    };
    // Only has_value() is compared, so a row passes whatever parts it parses to; KeepsTheParts
    // checks the parts themselves.
    for (const auto& c : cases) EXPECT_EQ(parse_semver(c.text).has_value(), c.valid) << c.text;
}

// The pre-release is split on dots into separate identifiers, while the build metadata after '+'
// is kept as one unsplit text.
TEST(SemVerParse, KeepsTheParts) {
    auto v = parse_semver("4.5.6-rc.1+build.9");
    ASSERT_TRUE(v);
    EXPECT_EQ(v->major, 4u);
    EXPECT_EQ(v->minor, 5u);
    EXPECT_EQ(v->patch, 6u);
    EXPECT_EQ(v->pre_release, (std::vector<std::string>{"rc", "1"}));
    EXPECT_EQ(v->build, "build.9");
}

// Numeric fields compare as numbers, a pre-release sorts below its release, build metadata never
// changes the order, and pre-release identifiers compare one by one, a shorter list losing to a
// longer one with the same start.
TEST(SemVerPrecedence, FollowsTheRules) {
    // Each row: a, b, and how a compares to b.
    struct Case {
        const char* a;
        const char* b;
        std::strong_ordering expected;
    };
    using so = std::strong_ordering;
    // In the last row the identifier is wider than 64 bits, yet it must still compare as the
    // larger number against 100. So comparing numeric identifiers has to cope with values beyond
    // the fixed integer range.
    const std::vector<Case> cases = {
        {"1.2.3", "1.2.3", so::equal},
        {"1.2.4", "1.2.3", so::greater},
        {"1.3.0", "1.2.9", so::greater},
        {"2.0.0", "1.99.99", so::greater},
        {"1.10.0", "1.9.0", so::greater},  // numeric, not textual
        {"1.2.3-beta.1", "1.2.3", so::less},
        {"1.3.0-rc.1", "1.2.3", so::greater},
        {"1.2.3+build.7", "1.2.3", so::equal},
        {"1.2.3+a", "1.2.3+b", so::equal},
        // The chain of the semantic-versioning document, pairwise.
        {"1.0.0-alpha", "1.0.0-alpha.1", so::less},
        {"1.0.0-alpha.1", "1.0.0-alpha.beta", so::less},
        {"1.0.0-alpha.beta", "1.0.0-beta", so::less},
        {"1.0.0-beta", "1.0.0-beta.2", so::less},
        {"1.0.0-beta.2", "1.0.0-beta.11", so::less},
        {"1.0.0-beta.11", "1.0.0-rc.1", so::less},
        {"1.0.0-rc.1", "1.0.0", so::less},
        {"1.0.0-1", "1.0.0-a", so::less},  // numeric below alphanumeric
        {"1.0.0-B", "1.0.0-a", so::less},  // ASCII order
        {"1.0.0-a-b", "1.0.0-a", so::greater},
        {"1.0.0-99999999999999999999", "1.0.0-100", so::greater},
    };
    for (const auto& c : cases) {
        auto a = parse_semver(c.a);
        auto b = parse_semver(c.b);
        // ASSERT ends the test at the first row that fails to parse, since the comparisons below
        // dereference both results.
        ASSERT_TRUE(a && b) << c.a << " / " << c.b;
        // precedence yields a std::strong_ordering, so the test checks equality with the expected
        // ordering value.
        EXPECT_TRUE(precedence(*a, *b) == c.expected) << c.a << " vs " << c.b;
        // The ordering is antisymmetric.
        EXPECT_TRUE(precedence(*b, *a) == 0 <=> precedence(*a, *b)) << c.b << " vs " << c.a;
    }
}

}  // namespace
}  // namespace dv::updater
