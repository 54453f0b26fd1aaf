// The reader and the UTF-8 check look at 8 or 16 bytes at a time over ASCII
// runs, indentation and plain strings: every case below is placed at each offset
// around those block edges, after a long ASCII run and at the very end of the
// input, and must be answered as byte by byte.
#include <gtest/gtest.h>

#include <string>

#include "json/json.hpp"

namespace {

using dv::json::is_valid_utf8;
using dv::json::parse;

struct Sequence {
    std::string bytes;
    bool valid;  // well-formed UTF-8
};

// Each within a run of ASCII, and each cut sequence also at the very end.
const Sequence sequences[] = {
    {"\xC3\xA9", true},           // é
    {"\xE2\x82\xAC", true},       // €
    {"\xF0\x9F\x98\x80", true},   // U+1F600
    {"\xF4\x8F\xBF\xBF", true},   // U+10FFFF
    {"\xED\x9F\xBF", true},       // U+D7FF, just below the surrogates
    {"\xC3", false},              // cut short
    {"\xE2\x82", false},          // cut short
    {"\xF0\x9F\x98", false},      // cut short
    {"\xC0\xAF", false},          // overlong
    {"\xE0\x80\xAF", false},      // overlong
    {"\xF0\x80\x80\xAF", false},  // overlong
    {"\xED\xA0\x80", false},      // surrogate
    {"\xF4\x90\x80\x80", false},  // above U+10FFFF
    {"\xF5\x80\x80\x80", false},  // no such lead byte
    {"\x80", false},              // stray continuation byte
    {"\xFF", false},
};

// Offsets that put the sequence before, across and after the edges of one
// and two 8- and 16-byte blocks.
constexpr int max_before = 40;

TEST(Utf8Blocks, SequenceAtEveryOffset) {
    for (const Sequence& s : sequences) {
        for (int before = 0; before <= max_before; ++before) {
            for (int after : {0, 1, 7, 8, 15, 16, 17}) {
                const std::string text = std::string(static_cast<std::size_t>(before), 'a') +
                                         s.bytes +
                                         std::string(static_cast<std::size_t>(after), 'b');
                EXPECT_EQ(is_valid_utf8(text), s.valid)
                    << testing::PrintToString(s.bytes) << " after " << before << " bytes, " << after
                    << " before the end";
            }
        }
    }
}

TEST(Utf8Blocks, LongValidTextWithOneFaultAnywhere) {
    // Mostly ASCII, with multi-byte letters here and there, as the archives are.
    std::string text;
    for (int i = 0; i < 20; ++i)
        text += "Joueur num\xC3\xA9ro " + std::to_string(i) + " \xE2\x82\xAC ";
    ASSERT_TRUE(is_valid_utf8(text));
    for (std::size_t at = 0; at < text.size(); ++at) {
        std::string broken = text;
        broken[at] = '\xFF';
        EXPECT_FALSE(is_valid_utf8(broken)) << "0xFF at " << at;
    }
}

// The same sequences inside a JSON string: a fault is told after the closing
// quote, the column counting bytes from the start of the line.
TEST(StringBlocks, SequenceAtEveryOffset) {
    for (const Sequence& s : sequences) {
        for (int before = 0; before <= max_before; ++before) {
            for (int after : {0, 1, 8, 16, 17}) {
                const std::string content = std::string(static_cast<std::size_t>(before), 'a') +
                                            s.bytes +
                                            std::string(static_cast<std::size_t>(after), 'b');
                const std::string text = "\"" + content + "\"";
                auto v = parse(text);
                if (s.valid) {
                    ASSERT_TRUE(v.has_value()) << testing::PrintToString(text);
                    EXPECT_EQ(v->as_string(), content);
                } else {
                    ASSERT_FALSE(v.has_value()) << testing::PrintToString(text);
                    EXPECT_EQ(v.error().message, "invalid unicode code point at line 1 column " +
                                                     std::to_string(text.size()))
                        << testing::PrintToString(text);
                }
            }
        }
    }
}

// The bytes that end a plain run, at every offset: what each one does.
TEST(StringBlocks, StopsAtEveryOffset) {
    for (int before = 0; before <= max_before; ++before) {
        const std::string run(static_cast<std::size_t>(before), 'a');
        const std::string at_stop = std::to_string(before + 2);  // just after the stop byte

        auto escaped = parse("\"" + run + "\\n" + run + "\"");
        ASSERT_TRUE(escaped.has_value()) << before;
        EXPECT_EQ(escaped->as_string(), run + "\n" + run);

        auto quoted = parse("[\"" + run + "\",\"" + run + "\"]");
        ASSERT_TRUE(quoted.has_value()) << before;
        EXPECT_EQ(quoted->as_array().at(1).as_string(), run);

        for (char control : {'\x00', '\x01', '\x1F'}) {
            auto r = parse("\"" + run + std::string(1, control) + run + "\"");
            ASSERT_FALSE(r.has_value()) << before;
            EXPECT_EQ(r.error().message,
                      "control character (\\u0000-\\u001F) found while parsing a string at line 1 "
                      "column " +
                          at_stop);
        }
        // DEL is no control character here.
        EXPECT_TRUE(parse("\"" + run + "\x7F" + run + "\"").has_value()) << before;

        auto cut = parse("\"" + run);
        ASSERT_FALSE(cut.has_value()) << before;
        EXPECT_EQ(cut.error().message,
                  "EOF while parsing a string at line 1 column " + std::to_string(before + 1));
    }
}

// A fault met later in the string is told before one in its UTF-8, which waits
// for the closing quote; so is the end of the text.
TEST(StringBlocks, LaterFaultsComeFirst) {
    struct Case {
        std::string text;
        std::string message;
    };
    const std::string run(20, 'a');
    for (const Case& c : {
             Case{"\"" + run + "\xFF" + run + "\x01\"",
                  "control character (\\u0000-\\u001F) found while parsing a string at line 1 "
                  "column 43"},
             Case{"\"" + run + "\xFF" + run, "EOF while parsing a string at line 1 column 42"},
             Case{"\"" + run + "\xFF" + run + "\\q\"", "invalid escape at line 1 column 44"},
             // An escape between the bytes of one sequence breaks it.
             Case{"\"" + run + "\xC3\\n\xA9\"", "invalid unicode code point at line 1 column 26"},
             Case{"\"" + run + "\\u00e9\xA9\"", "invalid unicode code point at line 1 column 29"},
         }) {
        auto r = parse(c.text);
        ASSERT_FALSE(r.has_value()) << testing::PrintToString(c.text);
        EXPECT_EQ(r.error().message, c.message) << testing::PrintToString(c.text);
    }
    // Escapes next to multi-byte letters stay whole.
    auto v = parse("\"" + run + "\xC3\xA9\\u00e9\\n\xE2\x82\xAC\"");
    ASSERT_TRUE(v.has_value());
    EXPECT_EQ(v->as_string(), run + "\xC3\xA9\xC3\xA9\n\xE2\x82\xAC");
}

// Indentation of every width: skipped whole, and a fault after it placed where
// it stands.
TEST(WhitespaceBlocks, RunsOfEveryWidth) {
    for (int width = 0; width <= max_before; ++width) {
        std::string blanks;
        for (int i = 0; i < width; ++i) blanks += " \t\r "[i % 4];
        auto v =
            parse(blanks + "[" + blanks + "1" + blanks + "," + blanks + "{" + blanks + "\"k\"" +
                  blanks + ":" + blanks + "2" + blanks + "}" + blanks + "]" + blanks);
        ASSERT_TRUE(v.has_value()) << width;
        EXPECT_EQ(dv::json::to_compact(*v), "[1,{\"k\":2}]") << width;

        auto after = parse("[\n" + blanks + "x]");
        ASSERT_FALSE(after.has_value()) << width;
        EXPECT_EQ(after.error().message,
                  "expected value at line 2 column " + std::to_string(width + 1));

        auto trailing = parse("1" + blanks + "x");
        ASSERT_FALSE(trailing.has_value()) << width;
        EXPECT_EQ(trailing.error().message,
                  "trailing characters at line 1 column " + std::to_string(width + 2));

        auto cut = parse("[" + blanks);
        ASSERT_FALSE(cut.has_value()) << width;
        EXPECT_EQ(cut.error().message,
                  "EOF while parsing a list at line 1 column " + std::to_string(width + 1));
    }
}

}  // namespace
