/*
 * Tests the CSV layer: Reader splitting raw bytes into records and tracking positions,
 * HeaderReader checking every record against the header row and for UTF-8, the wording of
 * Error::diagnostic, Writer quoting and length checks, and parse_i64. Reading tests use
 * all_records, which reads from an exact-size heap buffer and keeps every Record alive until
 * reading ends before copying the fields out. Writing tests check the bytes from finish() and read
 * them back through the same reader.
 */
#include "csv/csv.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace dv::csv {
namespace {

using Fields = std::vector<std::string>;

// Read from a heap copy of exactly the text's bytes: no terminator after it, so a
// read past its end is caught (under AddressSanitizer). Each record is taken
// once the next has been read: the fields read in place stay as they were given.
std::vector<Fields> all_records(std::string_view text) {
    // For empty text this allocates zero bytes, which new[] allows, and the reader gets an empty
    // span.
    const std::unique_ptr<char[]> bytes(new char[text.size()]);
    std::copy(text.begin(), text.end(), bytes.get());
    Reader reader(std::span<char>(bytes.get(), text.size()));
    std::vector<Record> records;
    while (auto r = reader.next_record()) records.push_back(std::move(*r));
    std::vector<Fields> out;
    // Fields are copied into plain strings only after the reader has finished, so the comparison
    // sees each record as it stood at the end.
    for (const Record& r : records) out.emplace_back(r.begin(), r.end());
    return out;
}

struct SplitCase {
    const char* what;
    std::string text;
    std::vector<Fields> records;
};

class SplitTest : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitTest, SplitsIntoRecords) {
    EXPECT_EQ(all_records(GetParam().text), GetParam().records) << GetParam().what;
}

// The cases cover these rules: CR, LF and CRLF each end a record, and blank lines give no record.
// A BOM is skipped only at the very start. Spaces are kept. A quote is special only at the start
// of a field, and after a closing quote the rest of the field is taken literally, quotes included.
// An unterminated quote takes everything to the end. A quoted empty field still makes a one-field
// record.
INSTANTIATE_TEST_SUITE_P(
    Reader, SplitTest,
    testing::Values(
        SplitCase{"crlf", "a,b\r\nc,d\r\n", {{"a", "b"}, {"c", "d"}}},
        SplitCase{"mixed line ends", "a\rb\nc\r\nd", {{"a"}, {"b"}, {"c"}, {"d"}}},
        SplitCase{"empty text", "", {}}, SplitCase{"comma at the very end", "a,", {{"a", ""}}},
        SplitCase{"comma at the end of a line", "a,\nb,,", {{"a", ""}, {"b", "", ""}}},
        SplitCase{"only empty lines", "\r\n\n\r\r\n", {}},
        SplitCase{"bom skipped", "\xEF\xBB\xBFnumero,nom\n", {{"numero", "nom"}}},
        SplitCase{"bom alone", "\xEF\xBB\xBF", {}},
        SplitCase{"bom later is text",
                  "a\n\xEF\xBB\xBF"
                  "b\n",
                  {{"a"},
                   {"\xEF\xBB\xBF"
                    "b"}}},
        SplitCase{"spaces kept", " a , b \n", {{" a ", " b "}}},
        SplitCase{"line of spaces is a record", "a,b\n   \n", {{"a", "b"}, {"   "}}},
        SplitCase{"trailing comma", "a,\n", {{"a", ""}}},
        SplitCase{"lone comma", ",\n", {{"", ""}}},
        SplitCase{"quoted line ends", "\"x\r\ny\nz\",w\n", {{"x\r\ny\nz", "w"}}},
        SplitCase{"quoted comma", "\"a,b\",c", {{"a,b", "c"}}},
        SplitCase{"quoted empty alone", "\"\"\n", {{""}}},
        SplitCase{"quote inside unquoted", "a\"b\",c\n", {{"a\"b\"", "c"}}},
        SplitCase{"text after closing quote", "\"a\"b\"c\",d", {{"ab\"c\"", "d"}}},
        SplitCase{"doubled quote then text", "\"a\"\"\"x\n", {{"a\"x"}}},
        SplitCase{"unterminated quote keeps the rest", "1,\"Ali\nce", {{"1", "Ali\nce"}}},
        SplitCase{"no final line end", "a,b", {{"a", "b"}}},
        SplitCase{"nul byte kept", std::string("a\0b,c", 5), {{std::string("a\0b", 3), "c"}}}));

TEST(Reader, PositionsCountBytesLinesAndRecords) {
    std::string text = "\xEF\xBB\xBFh1,h2\r\n\r\n1,\"a\nb\"\r2,c\n";
    Reader reader(text);
    ASSERT_TRUE(reader.next_record());
    EXPECT_EQ(reader.record_position(), (Position{3, 1, 0}));
    ASSERT_TRUE(reader.next_record());
    EXPECT_EQ(reader.record_position(), (Position{12, 3, 1}));
    ASSERT_TRUE(reader.next_record());
    EXPECT_EQ(reader.record_position(), (Position{20, 5, 2}));
    EXPECT_FALSE(reader.next_record());
}

// The first record becomes the header row. Record numbers count from it as 0, so "1,2,3" is record
// 2 at byte 8, after two 4-byte lines.
TEST(HeaderReader, ChecksFieldCountAgainstHeaderRow) {
    std::string text = "a,b\n1,2\n1,2,3\n4,5\n";
    HeaderReader reader(text);
    EXPECT_EQ(reader.headers(), (Record{"a", "b"}));
    auto first = reader.next();
    ASSERT_TRUE(first && *first);
    EXPECT_EQ(**first, (Record{"1", "2"}));
    auto second = reader.next();
    ASSERT_FALSE(second);
    // After the header, the header row's field count is binding for every record.
    EXPECT_EQ(second.error().kind, ErrorKind::UnequalLengths);
    EXPECT_EQ(second.error().expected_len, 2u);
    EXPECT_EQ(second.error().len, 3u);
    EXPECT_EQ(second.error().pos, (Position{8, 3, 2}));
    EXPECT_EQ(second.error().diagnostic(),
              "record 2 (line 3, byte 8): 3 fields where the header row has 2");
}

TEST(HeaderReader, FewerFieldsIsAnErrorToo) {
    std::string text = "a,b\n1\n";
    HeaderReader reader(text);
    auto r = reader.next();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().len, 1u);
}

// Text with only blank lines has no header, and next() succeeds with an empty optional rather than
// failing.
TEST(HeaderReader, EmptyTextHasNoHeaderAndNoRecord) {
    std::string text = "\n\n";
    HeaderReader reader(text);
    EXPECT_TRUE(reader.headers().empty());
    auto r = reader.next();
    ASSERT_TRUE(r);
    EXPECT_FALSE(*r);
}

TEST(HeaderReader, RefusesRecordsThatAreNotUtf8) {
    // The lone byte 0xE9 is not valid UTF-8. The field index counts from 0, and the error is
    // reported by next(), not by the constructor.
    std::string text = "a,b\nok,caf\xE9\n";
    HeaderReader reader(text);
    auto r = reader.next();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, ErrorKind::Utf8);
    EXPECT_EQ(r.error().field, 1u);
    EXPECT_EQ(r.error().diagnostic(), "record 1 (line 2, byte 4), field 1: not UTF-8 text");

    // An invalid header row is also reported, through the first next().
    std::string bad_text = "caf\xE9\n1\n";
    HeaderReader bad_header(bad_text);
    auto h = bad_header.next();
    ASSERT_FALSE(h);
    EXPECT_EQ(h.error().kind, ErrorKind::Utf8);
}

// The error output names what failed and where: record, line, byte, field.
TEST(Error, DiagnosticSaysWhatFailedAndWhere) {
    // Builds an Error with only the kind, position and field set, leaving every other member at
    // its default.
    const auto error = [](ErrorKind kind, std::optional<Position> pos,
                          std::optional<std::uint64_t> field = {}) {
        Error e;
        e.kind = kind;
        e.pos = pos;
        e.field = field;
        return e;
    };
    const auto number = [&](IntErrorKind why) {
        Error e = error(ErrorKind::Deserialize, Position{10, 2, 1}, 0);
        e.int_error = why;
        return e;
    };
    // Without a position the message has no location prefix, and the length is compared with the
    // first record rather than a header row.
    Error unequal = error(ErrorKind::UnequalLengths, std::nullopt);
    unequal.expected_len = 2;
    unequal.len = 3;
    Error missing = error(ErrorKind::Deserialize, Position{10, 2, 1});
    missing.deserialize = DeserializeKind::MissingField;
    missing.name = "nom";
    const std::vector<std::pair<Error, std::string>> cases{
        {Error::io("out of memory"), "the output could not be stored: \"out of memory\""},
        {error(ErrorKind::Utf8, Position{4, 2, 1}, 1),
         "record 1 (line 2, byte 4), field 1: not UTF-8 text"},
        {unequal, "3 fields where the first record has 2"},
        {number(IntErrorKind::Empty),
         "record 1 (line 2, byte 10), field 0: not a whole number (the field is empty)"},
        {number(IntErrorKind::InvalidDigit),
         "record 1 (line 2, byte 10), field 0: not a whole number (a character is not a digit)"},
        {number(IntErrorKind::PosOverflow),
         "record 1 (line 2, byte 10), field 0: not a whole number (above the largest 64-bit "
         "integer)"},
        {number(IntErrorKind::NegOverflow),
         "record 1 (line 2, byte 10), field 0: not a whole number (below the smallest 64-bit "
         "integer)"},
        {missing, "record 1 (line 2, byte 10): no column \"nom\""},
    };
    for (const auto& [e, text] : cases) EXPECT_EQ(e.diagnostic(), text);
}

struct WriteCase {
    const char* what;
    std::vector<std::string_view> fields;
    std::string line;
};

class WriteTest : public testing::TestWithParam<WriteCase> {};

// The Writer quotes a field only when it holds a comma, a quote, CR or LF, doubles any quote
// inside, and ends each record with LF alone. A record made of a single empty field is written as
// "" so that it is not read back as a blank line, which the reader would skip.
TEST_P(WriteTest, QuotesOnlyWhenNeeded) {
    Writer writer;
    ASSERT_TRUE(writer.write_record(GetParam().fields)) << GetParam().what;
    auto bytes = writer.finish();
    ASSERT_TRUE(bytes);
    EXPECT_EQ(*bytes, GetParam().line) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(
    Writer, WriteTest,
    testing::Values(
        WriteCase{"plain", {"numero", "joueur1", "joueur2"}, "numero,joueur1,joueur2\n"},
        WriteCase{"empty fields unquoted", {"1", "", ""}, "1,,\n"},
        WriteCase{"spaces unquoted", {" a", "b ", " "}, " a,b , \n"},
        WriteCase{"comma", {"a,b"}, "\"a,b\"\n"},
        WriteCase{"quote doubled", {"q\"q"}, "\"q\"\"q\"\n"},
        WriteCase{"carriage return", {"a\rb"}, "\"a\rb\"\n"},
        WriteCase{"line feed", {"a\nb"}, "\"a\nb\"\n"},
        WriteCase{"tab unquoted", {"a\tb"}, "a\tb\n"},
        WriteCase{"lone empty field stays a record", {""}, "\"\"\n"}));

// The first record fixes the length. A refused record returns UnequalLengths and adds no bytes to
// the output.
TEST(Writer, RefusesRecordOfAnotherLength) {
    Writer writer;
    ASSERT_TRUE(writer.write_record({"a", "b"}));
    auto r = writer.write_record({"1", "2", "3"});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, ErrorKind::UnequalLengths);
    EXPECT_EQ(r.error().expected_len, 2u);
    EXPECT_EQ(r.error().len, 3u);
    // The refused record leaves nothing behind.
    auto bytes = writer.finish();
    ASSERT_TRUE(bytes);
    EXPECT_EQ(*bytes, "a,b\n");
}

// finish() with nothing written succeeds with an empty string.
TEST(Writer, FinishWithNothingWrittenIsEmpty) {
    Writer writer;
    auto bytes = writer.finish();
    ASSERT_TRUE(bytes);
    EXPECT_TRUE(bytes->empty());
}

// Fields holding a comma, quotes, CRLF, an empty value or spaces come back unchanged after writing
// and reading.
TEST(Writer, WrittenRecordsReadBack) {
    const std::vector<std::vector<std::string_view>> rows{
        {"numero", "nom"}, {"1", "a,\"b\"\r\nc"}, {"2", ""}, {"3", " x "}};
    Writer writer;
    for (const auto& r : rows) ASSERT_TRUE(writer.write_record(r));
    auto bytes = writer.finish();
    ASSERT_TRUE(bytes);
    auto back = all_records(*bytes);
    ASSERT_EQ(back.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(back[i], Fields(rows[i].begin(), rows[i].end()));
}

struct IntCase {
    std::string text;
    std::expected<std::int64_t, IntErrorKind> value;
};

class ParseI64Test : public testing::TestWithParam<IntCase> {};

TEST_P(ParseI64Test, ReadsNumero) {
    EXPECT_EQ(parse_i64(GetParam().text), GetParam().value) << '"' << GetParam().text << '"';
}

constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
using std::unexpected;

// parse_i64 accepts an optional + or - sign, leading zeros, and a lowercase 0x prefix with hex
// digits of either case, but only without a sign. Any surrounding whitespace, 0X, 0o, or a sign
// combined with hex is an invalid digit. "0x" alone counts as empty, and a lone sign as an invalid
// digit. An overflow is classed by its sign, and 0x8000000000000000 overflows upward.
INSTANTIATE_TEST_SUITE_P(
    Numbers, ParseI64Test,
    testing::Values(IntCase{"12", 12}, IntCase{"+12", 12}, IntCase{"012", 12}, IntCase{"0xC", 12},
                    IntCase{"0xc", 12}, IntCase{"-5", -5}, IntCase{"-0", 0}, IntCase{"0", 0},
                    IntCase{"9223372036854775807", kMax}, IntCase{"-9223372036854775808", kMin},
                    IntCase{"0x7FFFFFFFFFFFFFFF", kMax}, IntCase{"0x0", 0},
                    IntCase{"", unexpected(IntErrorKind::Empty)},
                    IntCase{"0x", unexpected(IntErrorKind::Empty)},
                    IntCase{"+", unexpected(IntErrorKind::InvalidDigit)},
                    IntCase{"-", unexpected(IntErrorKind::InvalidDigit)},
                    IntCase{"12.0", unexpected(IntErrorKind::InvalidDigit)},
                    IntCase{" 12", unexpected(IntErrorKind::InvalidDigit)},
                    IntCase{"12 ", unexpected(IntErrorKind::InvalidDigit)},
                    IntCase{"+-1", unexpected(IntErrorKind::InvalidDigit)},
                    IntCase{"0X1", unexpected(IntErrorKind::InvalidDigit)},
                    IntCase{"-0xC", unexpected(IntErrorKind::InvalidDigit)},
                    IntCase{"0x-C", unexpected(IntErrorKind::InvalidDigit)},
                    IntCase{"0xG", unexpected(IntErrorKind::InvalidDigit)},
                    IntCase{"0o17", unexpected(IntErrorKind::InvalidDigit)},
                    IntCase{"9223372036854775808", unexpected(IntErrorKind::PosOverflow)},
                    IntCase{"-9223372036854775809", unexpected(IntErrorKind::NegOverflow)},
                    IntCase{"0x8000000000000000", unexpected(IntErrorKind::PosOverflow)}));

}  // namespace
}  // namespace dv::csv
