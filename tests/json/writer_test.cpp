// The compact and pretty writers.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "json/json.hpp"

namespace {

using dv::json::Array;
using dv::json::Object;
using dv::json::Value;

TEST(Compact, EscapesOnlyQuoteBackslashAndControls) {
    std::string out;
    dv::json::append_compact_string(out, "q\"b\\s/\b\t\n\f\r\x01\x1f\x7f é€");
    EXPECT_EQ(out, R"("q\"b\\s/\b\t\n\f\r\u0001\u001f)"
                   "\x7f é€\"");
}

TEST(Compact, WritesEveryKindWithoutWhitespace) {
    // Keys keep their insertion order, the largest uint64 is printed in full, and an empty
    // optional is written as null.
    Value v = Object{{"n", -5},          {"u", std::numeric_limits<std::uint64_t>::max()},
                     {"z", nullptr},     {"t", true},
                     {"f", false},       {"s", "x y"},
                     {"a", Array{1, 2}}, {"e", Array{}},
                     {"o", Object{}},    {"absent", std::optional<std::int64_t>{}}};
    EXPECT_EQ(
        dv::json::to_compact(v),
        R"({"n":-5,"u":18446744073709551615,"z":null,"t":true,"f":false,"s":"x y","a":[1,2],"e":[],"o":{},"absent":null})");
}

// A whole double still gets a fraction or exponent so it reads back as a double: 1e15 prints with
// ".0", while 1e16 switches to exponent form. NaN and infinity, which JSON cannot hold, become
// null, and -0.0 keeps its sign.
TEST(Compact, WritesDoublesInShortestForm) {
    struct Case {
        double d;
        const char* text;
    };
    for (const Case& c :
         {Case{1.0, "1.0"}, Case{0.1, "0.1"}, Case{-2.5, "-2.5"}, Case{123.456, "123.456"},
          Case{1e15, "1000000000000000.0"}, Case{1e16, "1e16"}, Case{1.5e300, "1.5e300"},
          Case{0.0001, "0.0001"}, Case{1.5e-7, "1.5e-7"}, Case{0.0, "0.0"}, Case{-0.0, "-0.0"},
          Case{std::nan(""), "null"}, Case{std::numeric_limits<double>::infinity(), "null"}}) {
        EXPECT_EQ(dv::json::to_compact(Value(c.d)), c.text);
    }
}

// The raw string holds a backslash-n, which parse turns into a newline and compact escapes again,
// so the text comes back byte for byte.
TEST(Compact, RoundTripsParsedText) {
    const std::string text = R"({"a":[1,-2,{"b":"é\n"}],"c":null,"d":1.5})";
    auto v = dv::json::parse(text);
    ASSERT_TRUE(v.has_value());
    EXPECT_EQ(dv::json::to_compact(*v), text);
}

// Empty containers stay inline as [] and {}, and a lone scalar prints with no newline.
TEST(Pretty, IndentsTwoSpacesPerLevel) {
    Value v = Object{{"a", Array{1, Object{{"b", "x"}}}}, {"e", Array{}}, {"o", Object{}}};
    EXPECT_EQ(dv::json::to_pretty(v),
              "{\n"
              "  \"a\": [\n"
              "    1,\n"
              "    {\n"
              "      \"b\": \"x\"\n"
              "    }\n"
              "  ],\n"
              "  \"e\": [],\n"
              "  \"o\": {}\n"
              "}");
    EXPECT_EQ(dv::json::to_pretty(Value(7)), "7");
}

// set on an existing key replaces the value where it stands, so "a" stays first. set and push_back
// return the value, so calls chain.
TEST(ValueBuilding, SetReplacesInPlaceAndPushAppends) {
    Value o;
    o.set("a", 1).set("b", 2).set("a", 3);
    EXPECT_EQ(dv::json::to_compact(o), R"({"a":3,"b":2})");
    Value a;
    a.push_back("x").push_back(nullptr);
    EXPECT_EQ(dv::json::to_compact(a), R"(["x",null])");
    EXPECT_EQ(o.find("b")->get_int64(), 2);
    // The accessors check the kind, so asking a number for a string yields nothing.
    EXPECT_FALSE(o.find("b")->get_string().has_value());
}

}  // namespace
