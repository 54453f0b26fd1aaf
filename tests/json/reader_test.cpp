// The DOM reader: value kinds, refusals with their positions, nesting limits.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "json/json.hpp"

namespace {

using dv::json::parse;
using dv::json::Value;

// One input that the reader must refuse, with the exact message it must give, line and column
// included.
struct Refusal {
    std::string text;
    std::string message;
    // Lets gtest print the input text when it reports a failing case.
    friend void PrintTo(const Refusal& r, std::ostream* os) { *os << r.text; }
};

class ParseRefusal : public testing::TestWithParam<Refusal> {};

// The message alone is compared, since its text carries the position.
TEST_P(ParseRefusal, GivesMessageAndPosition) {
    auto r = parse(GetParam().text);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().message, GetParam().message);
}

// Columns count bytes from 1 and point at the byte where the fault shows, or at the last byte read
// when the text ends early. For example, [1,] is refused at its fourth byte, the ], tru ends at
// column 3, and empty text gives column 0. A number is judged once it has been read whole, so
// 1e400 is refused at column 5.
INSTANTIATE_TEST_SUITE_P(
    Faults, ParseRefusal,
    testing::Values(Refusal{"", "EOF while parsing a value at line 1 column 0"},
                    Refusal{"[1,]", "trailing comma at line 1 column 4"},
                    Refusal{"{\"a\":1,}", "trailing comma at line 1 column 8"},
                    Refusal{"{\"a\" 1}", "expected `:` at line 1 column 6"},
                    Refusal{"[1 2]", "expected `,` or `]` at line 1 column 4"},
                    Refusal{"{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 8"},
                    Refusal{"tru", "EOF while parsing a value at line 1 column 3"},
                    Refusal{"trux", "expected ident at line 1 column 4"},
                    Refusal{"\"a\\qb\"", "invalid escape at line 1 column 4"},
                    Refusal{"\"\\uDC00\"",
                            "lone leading surrogate in hex escape at line 1 column 7"},
                    Refusal{"\"ab", "EOF while parsing a string at line 1 column 3"},
                    Refusal{"\"\xff\"", "invalid unicode code point at line 1 column 3"},
                    Refusal{"{1:2}", "key must be a string at line 1 column 2"},
                    Refusal{"[", "EOF while parsing a list at line 1 column 1"},
                    Refusal{"{", "EOF while parsing an object at line 1 column 1"},
                    Refusal{"1e400", "number out of range at line 1 column 5"},
                    Refusal{"-", "EOF while parsing a value at line 1 column 1"},
                    Refusal{"-x", "invalid number at line 1 column 2"},
                    Refusal{"1.", "EOF while parsing a value at line 1 column 2"},
                    Refusal{"1.x", "invalid number at line 1 column 3"},
                    Refusal{"00", "invalid number at line 1 column 2"},
                    Refusal{"-01", "invalid number at line 1 column 3"},
                    Refusal{"[1,01]", "invalid number at line 1 column 5"},
                    Refusal{"[-]", "invalid number at line 1 column 3"},
                    Refusal{"12x", "trailing characters at line 1 column 3"},
                    Refusal{"[1]\r\n x", "trailing characters at line 2 column 2"},
                    // A lone CR does not start a line; columns count bytes.
                    Refusal{"[1,\r2,\rx]", "expected value at line 1 column 8"},
                    Refusal{"[\"é\",\n \"è\" x]", "expected `,` or `]` at line 2 column 7"}));

// Whole numbers stay Int while they fit int64, become UInt while they fit uint64, and become
// Double beyond that. -0 is a Double so that its sign survives, and anything with a fraction or an
// exponent is a Double.
TEST(Parse, KeepsNumberKinds) {
    struct Case {
        const char* text;
        Value::Kind kind;
    };
    for (const Case& c :
         {Case{"0", Value::Kind::Int}, Case{"-12", Value::Kind::Int},
          Case{"9223372036854775807", Value::Kind::Int},
          Case{"9223372036854775808", Value::Kind::UInt},
          Case{"18446744073709551615", Value::Kind::UInt},
          Case{"18446744073709551616", Value::Kind::Double},
          Case{"-9223372036854775808", Value::Kind::Int},
          Case{"-9223372036854775809", Value::Kind::Double}, Case{"-0", Value::Kind::Double},
          Case{"1.5", Value::Kind::Double}, Case{"2E3", Value::Kind::Double},
          // Around the 18 digits that a whole number is read quickly within.
          Case{"999999999999999999", Value::Kind::Int},
          Case{"-999999999999999999", Value::Kind::Int},
          Case{"1000000000000000000", Value::Kind::Int},
          Case{"9999999999999999999", Value::Kind::UInt},
          Case{"123456789012345678.5", Value::Kind::Double}, Case{"[-0]", Value::Kind::Array}}) {
        auto v = parse(c.text);
        ASSERT_TRUE(v.has_value()) << c.text;
        EXPECT_EQ(v->kind(), c.kind) << c.text;
    }
    EXPECT_EQ(parse("-9223372036854775808")->as_int(), INT64_MIN);
    EXPECT_EQ(parse("18446744073709551615")->as_uint(), UINT64_MAX);
    EXPECT_TRUE(std::signbit(parse("-0")->as_double()));
    EXPECT_EQ(parse("2E3")->as_double(), 2000.0);
    // A very small exponent rounds to 0.0, whereas 1e400 is refused as out of range.
    EXPECT_EQ(parse("1e-400")->as_double(), 0.0);
    EXPECT_EQ(parse("-999999999999999999")->as_int(), -999999999999999999);
    EXPECT_EQ(parse("1000000000000000000")->as_int(), 1000000000000000000);
    EXPECT_EQ(parse("9999999999999999999")->as_uint(), 9999999999999999999u);
    // -0 is written as -0.0, so it reads back as a Double and not as the integer 0; 3.25 keeps its
    // short form.
    EXPECT_EQ(dv::json::to_compact(*parse("[7,-12,0,-0,3.25]")), "[7,-12,0,-0.0,3.25]");
}

TEST(Parse, DecodesEscapes) {
    auto v = parse(R"(["\u00e9", "\uD83D\uDE00", "a\/b\"\\\b\f\n\r\t", "\u0000"])");
    ASSERT_TRUE(v.has_value());
    const auto& a = v->as_array();
    EXPECT_EQ(a[0].as_string(), "é");
    EXPECT_EQ(a[1].as_string(), "\xF0\x9F\x98\x80");
    EXPECT_EQ(a[2].as_string(), "a/b\"\\\b\f\n\r\t");
    EXPECT_EQ(a[3].as_string(), std::string(1, '\0'));
}

// A repeated key keeps the place of its first appearance and the value of its last, so b stays
// first with 3 and the object has two members.
TEST(Parse, ObjectKeepsOrderAndLastValueOfRepeatedKey) {
    auto v = parse(R"( {"b": 1, "a": [true, false, null], "b": 3} )");
    ASSERT_TRUE(v.has_value());
    const auto& o = v->as_object();
    ASSERT_EQ(o.size(), 2u);
    EXPECT_EQ(o[0].first, "b");
    EXPECT_EQ(o[0].second.as_int(), 3);
    EXPECT_EQ(o[1].first, "a");
    EXPECT_EQ(v->find("a")->as_array().size(), 3u);
    // A missing key gives a null pointer, not an error.
    EXPECT_EQ(v->find("zz"), nullptr);
}

// Each case gives what the parsed value writes back: keys that match only in length or in some
// bytes stay separate.
TEST(Parse, RepeatedKeysAreFoundByTheirWholeText) {
    struct Case {
        const char* text;
        const char* kept;
    };
    for (const Case& c : {
             // Same length, first, middle and last bytes: still two keys.
             Case{R"({"abcd":1,"accd":2,"abcd":3})", R"({"abcd":3,"accd":2})"},
             Case{R"({"":1,"":2})", R"({"":2})"},
             // An escape names the same key.
             Case{R"({"ab":1,"ab":2})", R"({"ab":2})"},
             Case{R"({"a":{"a":1,"a":2},"a":3})", R"({"a":3})"},
         }) {
        auto v = parse(c.text);
        ASSERT_TRUE(v.has_value()) << c.text;
        EXPECT_EQ(dv::json::to_compact(*v), c.kept) << c.text;
    }
}

// 200 pairs over 50 keys: k7 is given 7, 57, 107 and 157, so it keeps index 7 and the value 157.
TEST(Parse, LargeObjectWithRepeatedKeys) {
    std::string text = "{";
    for (int i = 0; i < 200; ++i)
        text += "\"k" + std::to_string(i % 50) + "\":" + std::to_string(i) + ",";
    text.back() = '}';
    auto v = parse(text);
    ASSERT_TRUE(v.has_value());
    ASSERT_EQ(v->as_object().size(), 50u);
    EXPECT_EQ(v->as_object()[7].first, "k7");
    EXPECT_EQ(v->as_object()[7].second.as_int(), 157);
}

// max_depth - 1 nested lists pass, and one more is refused at the bracket that reaches the limit;
// the expected column of 128 therefore holds only while max_depth is 128.
TEST(Parse, RefusesNestingBeyondTheLimit) {
    const int limit = dv::json::max_depth;
    std::string ok(static_cast<std::size_t>(limit - 1), '[');
    ok += std::string(static_cast<std::size_t>(limit - 1), ']');
    EXPECT_TRUE(parse(ok).has_value());

    std::string deep(static_cast<std::size_t>(limit), '[');
    deep += std::string(static_cast<std::size_t>(limit), ']');
    auto r = parse(deep);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().message, "recursion limit exceeded at line 1 column 128");
}

// A million opening brackets, or 100000 open objects each waiting for a value, must end in the
// depth error rather than use up the stack. reason is the message without its position.
TEST(Parse, HugeNestingFailsWithoutCrashing) {
    auto arrays = parse(std::string(1'000'000, '['));
    ASSERT_FALSE(arrays.has_value());
    EXPECT_EQ(arrays.error().reason, "recursion limit exceeded");

    std::string objects;
    for (int i = 0; i < 100'000; ++i) objects += "{\"a\":";
    auto r = parse(objects);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().reason, "recursion limit exceeded");
}

TEST(Parse, ErrorCarriesLineAndColumn) {
    auto r = parse("{\n  \"a\": trux\n}");
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().reason, "expected ident");
    EXPECT_EQ(r.error().line, 2u);
    EXPECT_EQ(r.error().column, 11u);
}

// Accepts the empty string and a leading byte order mark, which is itself a well-formed sequence.
// Refuses Latin-1 bytes, overlong forms, surrogates, code points above U+10FFFF, cut sequences, a
// lead byte followed by a non-continuation byte, and stray or impossible bytes.
TEST(Utf8, AcceptsOnlyWellFormedSequences) {
    struct Case {
        std::string bytes;
        bool valid;
    };
    for (const Case& c :
         {Case{"", true}, Case{"abc", true}, Case{"f\xC3\xAAtes", true}, Case{"\xE2\x82\xAC", true},
          Case{"\xF0\x9F\x98\x80", true}, Case{"\xF4\x8F\xBF\xBF", true},
          Case{"\xEF\xBB\xBF[]", true}, Case{"\xEF\xBB\xBF", true},
          Case{"\xE2\x82\xAC \xF0\x9F\x83\x8F", true}, Case{"f\xEAtes", false},  // Latin-1
          Case{"\xC0\xAF", false},                                               // overlong
          Case{"\xE0\x80\xAF", false},                                           // overlong
          Case{"\xED\xA0\x80", false},                                           // surrogate
          Case{"\xF4\x90\x80\x80", false},                                       // above U+10FFFF
          Case{"\xC3", false},                                                   // cut short
          Case{"\xE2\x82", false},                                               // cut short
          Case{"\xE2\x82"
               "A",
               false},  // not a continuation byte
          Case{"\x80", false}, Case{"\xFF", false}}) {
        EXPECT_EQ(dv::json::is_valid_utf8(c.bytes), c.valid) << testing::PrintToString(c.bytes);
    }
}

}  // namespace
