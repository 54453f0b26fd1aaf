/*
 * These tests format signed nanoseconds since the Unix epoch as RFC 3339 text in UTC with a +00:00
 * offset. Reference inputs are read with the CSV reader's decimal parser. A count that does not
 * read is answered with that reader's error, worded as the reference answers expect. Fixed
 * instants cover fraction lengths, leap days, times before the epoch and the largest count, and
 * the current time is matched against the export form.
 */
#include "services/rfc3339.hpp"

#include <regex>

#include <gtest/gtest.h>

#include "csv/csv.hpp"
#include "support/reference_cases.hpp"

namespace dv {
namespace {

// The reference inputs are decimal counts, read as the CSV reader reads numbers.
using csv::IntErrorKind;
using csv::parse_decimal_i64;

class Rfc3339Reference : public testing::TestWithParam<std::filesystem::path> {};

// How the reference answers word a count that does not read.
std::string reference_words(IntErrorKind why) {
    switch (why) {
        case IntErrorKind::Empty:
            return "cannot parse integer from empty string";
        case IntErrorKind::InvalidDigit:
            return "invalid digit found in string";
        case IntErrorKind::PosOverflow:
            return "number too large to fit in target type";
        case IntErrorKind::NegOverflow:
            return "number too small to fit in target type";
    }
    // Reached only for a value outside the four enumerators.
    return {};
}

TEST_P(Rfc3339Reference, FormatsInstant) {
    const auto input = dv::test::read_file(GetParam());
    const auto nanos = parse_decimal_i64(input);
    const std::string answer =
        nanos ? format_rfc3339_utc(*nanos) : "PARSE_ERROR: " + reference_words(nanos.error());
    EXPECT_EQ(answer + "\n", dv::test::expected_answer(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Timestamp, Rfc3339Reference,
                         testing::ValuesIn(dv::test::reference_cases("rfc3339")),
                         dv::test::case_name);

struct Instant {
    std::int64_t nanos;
    const char* text;
};

class Rfc3339Test : public testing::TestWithParam<Instant> {};
TEST_P(Rfc3339Test, Formats) {
    EXPECT_EQ(format_rfc3339_utc(GetParam().nanos), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Timestamp, Rfc3339Test,
    testing::Values(Instant{1'710'408'413'589'793'200, "2024-03-14T09:26:53.589793200+00:00"},
                    Instant{951'782'400'000'000'000, "2000-02-29T00:00:00+00:00"},
                    Instant{4'107'542'399'999'000'000, "2100-02-28T23:59:59.999+00:00"},
                    Instant{-1, "1969-12-31T23:59:59.999999999+00:00"},
                    Instant{-1'000'000, "1969-12-31T23:59:59.999+00:00"},
                    Instant{9'223'372'036'854'775'807, "2262-04-11T23:47:16.854775807+00:00"}));

TEST(Timestamp, NowHasTheExportForm) {
    const std::regex form(R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(\.(\d{3}|\d{6}|\d{9}))?\+00:00)");
    const std::string now = rfc3339_utc_now();
    EXPECT_TRUE(std::regex_match(now, form)) << now;
    // The year is compared as a four-digit string.
    EXPECT_GE(now.substr(0, 4), "2024");
}

}  // namespace
}  // namespace dv
