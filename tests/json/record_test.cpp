// Typed records: the object and array forms, from text and from a value, and
// their writing.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "json/json.hpp"
#include "json/record.hpp"

namespace rec {

// Two required fields and one optional, in that table order, so the array form is [numero,
// equipe_a, lot].
struct Seat {
    std::int64_t numero = 0;
    std::string equipe_a;
    std::optional<std::string> lot;
};

// Nests Seat both as a list and as an optional; version is unsigned 32-bit, which the range tests
// rely on.
struct Round {
    std::uint32_t version = 0;
    std::vector<Seat> seats;
    std::optional<Seat> spare;
    std::vector<std::int64_t> ids;
};

// Table order here fixes which missing field is reported first, the order of written keys and the
// order of array elements.
inline const dv::json::Record<Seat>& json_record(dv::json::Tag<Seat>) {
    static const dv::json::Record<Seat> r{"Seat",
                                          {
                                              {"numero", &Seat::numero},
                                              {"equipe_a", &Seat::equipe_a},
                                              {"lot", &Seat::lot},
                                          }};
    return r;
}

inline const dv::json::Record<Round>& json_record(dv::json::Tag<Round>) {
    static const dv::json::Record<Round> r{"Round",
                                           {
                                               {"version", &Round::version},
                                               {"seats", &Round::seats},
                                               {"spare", &Round::spare},
                                               {"ids", &Round::ids},
                                           }};
    return r;
}

}  // namespace rec

namespace {

using dv::json::from_json;
using dv::json::from_value;
using rec::Round;
using rec::Seat;

// Keys come in any order. note and extra are unknown and are skipped whole, however deep they go.
// The second seat uses the array form, spare is left out and stays absent, and version takes the
// largest u32 value.
TEST(RecordText, ReadsObjectFormSkippingUnknownKeys) {
    auto r = from_json<Round>(R"({
        "note": {"deep": [1, {"x": "\u00e9"}, [[]]], "n": -1.5e3},
        "ids": [3, -4],
        "seats": [{"lot": null, "numero": 2, "equipe_a": "[1]", "extra": true},
                  [5, "[7]", "Panier"]],
        "version": 4294967295
    })");
    ASSERT_TRUE(r.has_value()) << r.error().message;
    EXPECT_EQ(r->version, 4294967295u);
    ASSERT_EQ(r->seats.size(), 2u);
    EXPECT_EQ(r->seats[0].numero, 2);
    EXPECT_EQ(r->seats[0].equipe_a, "[1]");
    EXPECT_FALSE(r->seats[0].lot.has_value());
    EXPECT_EQ(r->seats[1].lot, "Panier");
    EXPECT_FALSE(r->spare.has_value());
    EXPECT_EQ(r->ids, (std::vector<std::int64_t>{3, -4}));
}

// An empty string counts as present for both a plain and an optional string; only null, here in
// array form, leaves lot absent.
TEST(RecordText, EmptyTextStaysEmptyAndNullIsAbsent) {
    auto a = from_json<Seat>(R"({"numero":1,"equipe_a":"","lot":""})");
    ASSERT_TRUE(a.has_value());
    EXPECT_EQ(a->equipe_a, "");
    EXPECT_EQ(a->lot, std::optional<std::string>(""));
    auto b = from_json<Seat>(R"([1,"x",null])");
    ASSERT_TRUE(b.has_value());
    EXPECT_FALSE(b->lot.has_value());
}

// An input and the exact message expected when it is read as a Seat.
struct Refusal {
    std::string text;
    std::string message;
    friend void PrintTo(const Refusal& r, std::ostream* os) { *os << r.text; }
};

class SeatRefusal : public testing::TestWithParam<Refusal> {};

TEST_P(SeatRefusal, GivesMessageAndPosition) {
    auto r = from_json<Seat>(GetParam().text);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().message, GetParam().message);
}

// A missing field is reported at the closing brace: in {"numero":1} that brace is byte 12, and the
// space after it is never reached.
INSTANTIATE_TEST_SUITE_P(
    Faults, SeatRefusal,
    testing::Values(
        // The first missing required field in table order, when the object closes.
        Refusal{R"({"lot":"x"})", "missing field `numero` at line 1 column 11"},
        Refusal{R"({"numero":1} )", "missing field `equipe_a` at line 1 column 12"},
        // A wrong value is reported at once, before any missing field.
        Refusal{R"({"numero":"4"})",
                "invalid type: string \"4\", expected i64 at line 1 column 13"},
        Refusal{R"({"numero":4.0})",
                "invalid type: floating point `4`, expected i64 at line 1 column 13"},
        Refusal{R"({"numero":null})", "invalid type: null, expected i64 at line 1 column 14"},
        Refusal{R"({"numero":9223372036854775808})",
                "invalid value: integer `9223372036854775808`, expected i64 at line 1 column 29"},
        Refusal{R"({"numero":1,"equipe_a":[1]})",
                "invalid type: sequence, expected a string at line 1 column 23"},
        Refusal{R"({"numero":1,"numero":2})", "duplicate field `numero` at line 1 column 20"},
        Refusal{R"("x")", "invalid type: string \"x\", expected struct Seat at line 1 column 3"},
        Refusal{R"(true)", "invalid type: boolean `true`, expected struct Seat at line 1 column 4"},
        Refusal{R"([1,"a"])",
                "invalid length 2, expected struct Seat with 3 elements at line 1 column 7"},
        Refusal{R"([1,"a",null,4])", "trailing characters at line 1 column 13"},
        Refusal{R"([1,"a",null,])", "trailing comma at line 1 column 13"},
        Refusal{R"({"numero":1,"equipe_a":"a"} x)", "trailing characters at line 1 column 29"},
        Refusal{R"({"numero":1,"equipe_a":"a")",
                "EOF while parsing an object at line 1 column 26"}));

// A fault inside the value of an unknown key is told as the reader of a kept value
// tells it, with the same position: within the record, and where the text ends
// inside the skipped value.
TEST(RecordText, FaultsInsideASkippedValue) {
    // Parses the same text as a plain value and as a Seat. Both must fail or both succeed, and on
    // failure they must give the same message, so a skipped value is checked as fully as a kept
    // one.
    const auto same_reading = [](const std::string& text) {
        auto kept = dv::json::parse(text);
        auto skipped = from_json<Seat>(text);
        ASSERT_EQ(kept.has_value(), skipped.has_value()) << text;
        if (!kept) {
            EXPECT_EQ(skipped.error().message, kept.error().message) << text;
        }
    };
    // The unknown key x follows a required field, so its value is skipped in the middle of the
    // record.
    const std::string before = R"({"numero":1,"x":)";
    // Each inner value is followed by the last required field, so a skip that succeeds completes
    // the Seat; the valid inner values such as [] and {} check that both readers accept them.
    for (const char* inner : {"[1,]",        "{\"a\":1,}", "[[1,2,],3]", "{\"a\":{\"b\":[],}}",
                              "[1 2]",       "{\"a\" 1}",  "{1:2}",      "[1,,2]",
                              "{\"a\":1,,}", "[",          "{\"a\":",    "[1,\n ]",
                              "tru",         "-",          "[\"\\x\"]",  "{,}",
                              "[,]",         "[]",         "{}",         "\"a\x01b\"",
                              "[1.]",        "1e+x",       "-x",         "{\"a\":1,\"b\":]}"})
        same_reading(before + inner + R"(,"equipe_a":"a"})");
    // The text is cut inside the skipped value, in a number, after a comma or inside a string, and
    // the reader's end-of-text message and column must still be given.
    for (const char* cut : {"-", "1.", "-0.", "1e", "1E-", "[1,", "{\"a\":1,", "{\"a\":1, ", "{",
                            "\"ab", "[\"a\",{\"b\""})
        same_reading(before + cut);
}

// Out-of-range integers for a u32 field are invalid values, not invalid types: -1 is below the
// range and 4294967296 is one past the top.
TEST(RecordText, U32Range) {
    auto neg = from_json<Round>(R"({"version":-1})");
    ASSERT_FALSE(neg.has_value());
    EXPECT_EQ(neg.error().message, "invalid value: integer `-1`, expected u32 at line 1 column 13");
    auto big = from_json<Round>(R"({"version":4294967296})");
    ASSERT_FALSE(big.has_value());
    EXPECT_EQ(big.error().reason, "invalid value: integer `4294967296`, expected u32");
}

TEST(RecordText, NestedFaultNamesInnerRecord) {
    auto r = from_json<Round>("{\"version\":1,\"seats\":[\n  {\"numero\":1}\n]}");
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().message, "missing field `equipe_a` at line 2 column 14");
    // A non-list given for a list member is reported at the 7, in column 10.
    auto s = from_json<Round>(R"({"seats":7})");
    ASSERT_FALSE(s.has_value());
    EXPECT_EQ(s.error().message,
              "invalid type: integer `7`, expected a sequence at line 1 column 10");
}

// Reads a value that has already been parsed, in either form, and still ignores unknown keys such
// as other.
TEST(RecordValue, ReadsBothFormsWithoutPosition) {
    auto obj = dv::json::parse(R"({"numero":3,"equipe_a":"[1,2]","other":{}})");
    ASSERT_TRUE(obj.has_value());
    auto a = from_value<Seat>(*obj);
    ASSERT_TRUE(a.has_value());
    EXPECT_EQ(a->numero, 3);
    EXPECT_EQ(a->equipe_a, "[1,2]");

    auto arr = dv::json::parse(R"([3,"x","lot"])");
    auto b = from_value<Seat>(*arr);
    ASSERT_TRUE(b.has_value());
    EXPECT_EQ(b->lot, "lot");
}

// Messages keep the text reader's wording without the position, and line stays 0 because a value
// has no place in any text.
TEST(RecordValue, RefusalsHaveTheReaderWording) {
    struct Case {
        const char* json;
        const char* message;
    };
    // With no text behind it, an array that is too long can't be reported as trailing characters,
    // so it is reported as an invalid length.
    for (const Case& c : {
             Case{R"({"equipe_a":"x"})", "missing field `numero`"},
             Case{R"({"numero":4.0,"equipe_a":"x"})",
                  "invalid type: floating point `4`, expected i64"},
             Case{R"({"numero":"4"})", "invalid type: string \"4\", expected i64"},
             Case{R"({"numero":9223372036854775808})",
                  "invalid value: integer `9223372036854775808`, expected i64"},
             Case{R"("data")", "invalid type: string \"data\", expected struct Seat"},
             Case{R"([1,"a"])", "invalid length 2, expected struct Seat with 3 elements"},
             Case{R"([1,"a",null,4])", "invalid length 4, expected fewer elements in array"},
             Case{R"({"numero":1,"equipe_a":null})", "invalid type: null, expected a string"},
         }) {
        auto v = dv::json::parse(c.json);
        ASSERT_TRUE(v.has_value()) << c.json;
        auto r = from_value<Seat>(*v);
        ASSERT_FALSE(r.has_value()) << c.json;
        EXPECT_EQ(r.error().message, c.message);
        EXPECT_EQ(r.error().line, 0u);
    }
    // An empty object given where a list is expected is named a map.
    auto list = from_value<std::vector<Seat>>(dv::json::Value::object());
    ASSERT_FALSE(list.has_value());
    EXPECT_EQ(list.error().message, "invalid type: map, expected a sequence");
    // The third element fails inside a list, and the message names only the missing field, not the
    // element's index.
    auto third = from_value<std::vector<Seat>>(
        *dv::json::parse(R"([[1,"a",null],[2,"b",null],{"equipe_a":"c"}])"));
    ASSERT_FALSE(third.has_value());
    EXPECT_EQ(third.error().message, "missing field `numero`");
}

// Every key is written in table order, an absent optional as null and an empty list as []; the
// quote in equipe_a comes out escaped.
TEST(RecordWrite, AllKeysInTableOrderWithNullForAbsent) {
    Round r;
    r.version = 1;
    r.seats = {Seat{2, "a\"b", std::nullopt}, Seat{-3, "", "lot"}};
    r.ids = {};
    const std::string compact = dv::json::to_compact(dv::json::to_value(r));
    EXPECT_EQ(
        compact,
        R"({"version":1,"seats":[{"numero":2,"equipe_a":"a\"b","lot":null},{"numero":-3,"equipe_a":"","lot":"lot"}],"spare":null,"ids":[]})");
    // What is written reads back as the same record.
    auto back = from_json<Round>(compact);
    ASSERT_TRUE(back.has_value());
    // Writing the record read back gives the same bytes again.
    EXPECT_EQ(dv::json::to_compact(dv::json::to_value(*back)), compact);
}

}  // namespace
