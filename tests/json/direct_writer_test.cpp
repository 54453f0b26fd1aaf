// The writers that go straight from a record give the bytes of the value
// writers: every field kind, escapes, number limits and deep nesting (the
// archive records are checked with their owner, in the services' tests).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "json/json.hpp"
#include "json/record.hpp"
#include "support/json_writers.hpp"

namespace direct {

// A record with no fields; the pretty test expects it written as {} on its key's line.
struct Empty {};

// Pairs a required integer with an optional string, so a list of leaves mixes written nulls and
// strings.
struct Leaf {
    std::int64_t n = 0;
    std::optional<std::string> label;
};

// One member of each field kind the direct writers must match: unsigned 32-bit and signed 64-bit
// integers, a string, optional scalars, lists of integers, strings and records, an optional
// record, a list of lists, an optional list, an empty record and a list of empty records.
struct Node {
    std::uint32_t version = 0;
    std::int64_t count = 0;
    std::string text;
    std::optional<std::string> note;
    std::optional<std::int64_t> score;
    std::vector<std::int64_t> ids;
    std::vector<std::string> names;
    std::vector<Leaf> leaves;
    std::optional<Leaf> spare;
    std::vector<std::vector<std::int64_t>> grid;
    std::optional<std::vector<Leaf>> maybe_leaves;
    Empty nothing;
    std::vector<Empty> nothings;
};

using dv::json::Record;
using dv::json::Tag;

inline const Record<Empty>& json_record(Tag<Empty>) {
    // An empty table: the object form has no keys at all.
    static const Record<Empty> r{"Empty", {}};
    return r;
}

inline const Record<Leaf>& json_record(Tag<Leaf>) {
    // Keys are written escaped too.
    static const Record<Leaf> r{"Leaf", {{"n", &Leaf::n}, {"la\"bel\\ é", &Leaf::label}}};
    return r;
}

inline const Record<Node>& json_record(Tag<Node>) {
    static const Record<Node> r{"Node",
                                {
                                    {"version", &Node::version},
                                    {"count", &Node::count},
                                    {"text", &Node::text},
                                    {"note", &Node::note},
                                    {"score", &Node::score},
                                    {"ids", &Node::ids},
                                    {"names", &Node::names},
                                    {"leaves", &Node::leaves},
                                    {"spare", &Node::spare},
                                    {"grid", &Node::grid},
                                    {"maybe_leaves", &Node::maybe_leaves},
                                    {"nothing", &Node::nothing},
                                    {"nothings", &Node::nothings},
                                }};
    return r;
}

// A record that holds its own kind, to nest deeper than the one-append
// indentation covers.
struct Chain {
    std::int64_t n = 0;
    // Children of the same type, so writing recurses through this same table at every level.
    std::vector<Chain> next;
};

inline const Record<Chain>& json_record(Tag<Chain>) {
    static const Record<Chain> r{"Chain", {{"n", &Chain::n}, {"next", &Chain::next}}};
    return r;
}

// The link with n > 0 gets two children, the next link down and a leaf with n = -7; for example,
// levels 2 gives {2,[{1,[{0,[]},{-7,[]}]},{-7,[]}]}, which is 2·levels + 1 records in all.
inline Chain make_chain(int levels) {
    Chain c{levels, {}};
    if (levels > 0) c.next = {make_chain(levels - 1), Chain{-7, {}}};
    return c;
}

}  // namespace direct

namespace {

using direct::Leaf;
using direct::Node;
using dv::test::expect_same_as_value_writers;

// The extreme 64-bit values test number writing at both ends; the most negative one has no
// positive counterpart.
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

std::vector<Node> samples() {
    std::vector<Node> out;
    out.push_back(Node{});  // every list empty, every optional absent
    Node full;
    full.version = std::numeric_limits<std::uint32_t>::max();
    full.count = kMin;
    // The NUL and the text after it are appended on their own, because a std::string built from a
    // C string stops at the first NUL. The rest covers a quote, a backslash, a slash, each short
    // escape, other control bytes, DEL and multi-byte letters.
    full.text = std::string("q\" b\\ s/ \b\t\n\f\r \x01\x1f\x7f é ✓ 😀") + '\0' + "end";
    // Present but empty, so it must be written as an empty string rather than null.
    full.note = "";
    full.score = kMax;
    full.ids = {0, -1, 1, kMin, kMax, 10, -10};
    full.names = {"", "a\"b", "\xc3\xa9t\xc3\xa9"};
    full.leaves = {Leaf{1, std::nullopt}, Leaf{-2, "lot\n2"}};
    full.spare = Leaf{kMax, "\x1e"};
    full.grid = {{}, {1}, {2, 3}};
    // Present but empty, so it must come out as [] and not as null.
    full.maybe_leaves = std::vector<Leaf>{};
    full.nothings = {{}, {}};
    out.push_back(full);
    // Copied from full and then partly cleared, so present and absent members sit next to each
    // other; grid keeps a single empty inner list and maybe_leaves holds one leaf.
    Node some = full;
    some.version = 0;
    some.count = 0;
    some.text.clear();
    some.note.reset();
    some.score = 0;
    some.spare.reset();
    some.grid = {{}};
    some.maybe_leaves = std::vector<Leaf>{Leaf{3, std::nullopt}};
    out.push_back(some);
    return out;
}

TEST(DirectWriters, SameBytesAsValueWriters) {
    const std::vector<Node> nodes = samples();
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        // Names the sample in any failure from the check below.
        SCOPED_TRACE("sample " + std::to_string(i));
        expect_same_as_value_writers(nodes[i]);
    }
    // Lists, options and scalars at the top level too.
    expect_same_as_value_writers(nodes);
    // An empty list, an absent and a present optional, an empty record, then bare scalars and a
    // string of escapes with nothing around them.
    expect_same_as_value_writers(std::vector<Node>{});
    expect_same_as_value_writers(std::optional<Leaf>{});
    expect_same_as_value_writers(std::optional<Leaf>(Leaf{5, "x"}));
    expect_same_as_value_writers(direct::Empty{});
    expect_same_as_value_writers(kMin);
    expect_same_as_value_writers(std::numeric_limits<std::uint32_t>::max());
    expect_same_as_value_writers(std::string("\"\\\x1f"));
}

TEST(DirectWriters, PrettyLayout) {
    Node n;
    n.ids = {4};
    n.leaves = {Leaf{1, std::nullopt}};
    // ids holds one number and leaves holds one leaf, so these lists get their own lines while
    // every other list stays empty.
    const std::string pretty = dv::json::to_pretty_text(n);
    // Two spaces a level, ": " after keys, empty lists and records on the key's
    // line, no final line feed.
    EXPECT_NE(pretty.find("\n  \"ids\": [\n    4\n  ],\n"), std::string::npos) << pretty;
    // The leaf's absent label is written as null, and its key keeps the escaped quote and
    // backslash from the table.
    EXPECT_NE(pretty.find("\n  \"leaves\": [\n    {\n      \"n\": 1,\n      \"la\\\"bel\\\\ é\": "
                          "null\n    }\n  ],"),
              std::string::npos)
        << pretty;
    EXPECT_NE(pretty.find("\n  \"names\": [],\n"), std::string::npos) << pretty;
    EXPECT_NE(pretty.find("\n  \"nothing\": {},\n"), std::string::npos) << pretty;
    EXPECT_EQ(pretty.back(), '}');
}

// Each link adds one list and one object, two spaces each. The root's keys start at 2 spaces, so
// the keys of link k start at 2 + 4k, and k = 20 gives 82. make_chain(40) puts a -7 leaf at every
// depth from 1 to 40, and only the leaf under link 19 sits at depth 20.
TEST(DirectWriters, DeepNestingIndentsPastTheUsualDepth) {
    // Two levels of indentation a link: the twentieth link's keys sit 82 spaces in.
    const direct::Chain deep = direct::make_chain(40);
    expect_same_as_value_writers(deep);
    EXPECT_NE(dv::json::to_pretty_text(deep).find("\n" + std::string(82, ' ') + "\"n\": -7"),
              std::string::npos);
}

}  // namespace
