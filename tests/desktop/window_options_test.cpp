/*
 * Tests how window options and other page arguments are read from JavaScript values through
 * wrap_js_args, and how fit_minimum_size lowers a window's minimum size to the monitor's work
 * area.
 */
#include "desktop/gtk_host.hpp"

#include <gtest/gtest.h>

#include <string>

namespace dv::desktop {
namespace {

// Page arguments as the bridge receives them: a JavaScript object.
class PageArgs {
  public:
    // Evaluates the source in a fresh JavaScript context and holds references to both; the
    // destructor releases the value before the context it belongs to.
    explicit PageArgs(const char* source) : context_(jsc_context_new()) {
        value_ = jsc_context_evaluate(context_, source, -1);
    }
    ~PageArgs() {
        g_object_unref(value_);
        g_object_unref(context_);
    }
    std::unique_ptr<Args> args() const { return wrap_js_args(value_); }

  private:
    JSCContext* context_;
    JSCValue* value_;
};

TEST(WindowOptionsFromPage, TheMainWindowOfTheSplashPage) {
    PageArgs page(R"(({ label: "main", url: "/", title: "Concours de belote", decorations: false,
        transparent: true, width: 1200, height: 800, minWidth: 1000, minHeight: 600,
        minimizable: true, maximizable: true, closable: true, visible: false }))");
    auto o = read_window_options(*page.args());
    ASSERT_TRUE(o.has_value()) << o.error();
    EXPECT_EQ(o->label, "main");
    EXPECT_EQ(o->url, "/");
    EXPECT_EQ(o->title, "Concours de belote");
    EXPECT_FALSE(o->decorations);
    EXPECT_TRUE(o->transparent);
    EXPECT_EQ(o->width, 1200);
    EXPECT_EQ(o->height, 800);
    EXPECT_EQ(o->min_width, 1000);
    EXPECT_EQ(o->min_height, 600);
    EXPECT_FALSE(o->visible);
    EXPECT_TRUE(o->resizable);  // not given: the default
    EXPECT_FALSE(o->background.has_value());
}

// A width given as a string, a negative height, a number for visible and null for resizable are
// each ignored, leaving the defaults 800, 600, true and true; a valid hex colour is split into its
// channels, so the green of #16a34a is 0xa3.
TEST(WindowOptionsFromPage, WrongTypesKeepDefaultsAndBadValuesAreRefused) {
    PageArgs loose(
        R"(({ label: "ecran-salle", width: "1200", height: -5, visible: 0, resizable: null,
        backgroundColor: "#16a34a" }))");
    auto o = read_window_options(*loose.args());
    ASSERT_TRUE(o.has_value()) << o.error();
    EXPECT_EQ(o->width, 800);
    EXPECT_EQ(o->height, 600);
    EXPECT_TRUE(o->visible);
    EXPECT_TRUE(o->resizable);
    ASSERT_TRUE(o->background.has_value());
    EXPECT_EQ(o->background->g, 0xa3);

    // A missing label or a colour that is not in hex form refuses the whole set of options, and
    // the error quotes the bad colour.
    PageArgs no_label(R"(({ url: "/" }))");
    EXPECT_FALSE(read_window_options(*no_label.args()).has_value());
    PageArgs bad_colour(R"(({ label: "x", backgroundColor: "green" }))");
    auto refused = read_window_options(*bad_colour.args());
    ASSERT_FALSE(refused.has_value());
    EXPECT_NE(refused.error().find("green"), std::string::npos);
}

TEST(PageArgsReader, NestedObjectsArraysAndJson) {
    PageArgs page(
        R"(({ options: { filters: [{ name: "Archive", extensions: ["json", 3, "JSON"] }, "x"] },
        payload: { a: [1, "é"] }, n: NaN }))");
    auto args = page.args();
    auto options = args->object("options");
    ASSERT_TRUE(options);
    auto filters = options->array("filters");
    // array keeps only object entries and strings keeps only string entries, so the entry "x" and
    // the number 3 are dropped.
    ASSERT_EQ(filters.size(), 1u);  // the string entry is not a filter
    EXPECT_EQ(filters[0]->string("name"), "Archive");
    EXPECT_EQ(filters[0]->strings("extensions"), (std::vector<std::string>{"json", "JSON"}));
    // json writes a nested value in compact form and gives null for a missing key, while number
    // refuses NaN.
    EXPECT_EQ(args->json("payload"), R"({"a":[1,"é"]})");
    EXPECT_EQ(args->json("missing"), "null");
    EXPECT_FALSE(args->number("n").has_value());  // not a finite number
    EXPECT_FALSE(args->has("missing"));
    EXPECT_FALSE(args->object("payload")->object("a"));  // an array is not an object
}

}  // namespace
}  // namespace dv::desktop

namespace dv::desktop {
namespace {

TEST(MinimumSize, NeverLargerThanTheWorkArea) {
    struct Case {
        Size minimum;
        std::optional<LogicalArea> area;
        Size expected;
    };
    // Each dimension is reduced to the work area on its own: 1000 by 600 in a 1280 by 520 area
    // becomes 1000 by 520; when no area is known, or the area is 0 by 0, the minimum is kept as it
    // is.
    const Case cases[] = {
        {{1000, 600}, LogicalArea{1600, 860}, {1000, 600}},  // room enough
        {{1000, 600}, LogicalArea{960, 508}, {960, 508}},    // 1920 × 1080 at 2×, with a panel
        {{1000, 600}, LogicalArea{1280, 520}, {1000, 520}},  // only too low
        {{1000, 600}, std::nullopt, {1000, 600}},            // no monitor known yet
        {{1000, 600}, LogicalArea{0, 0}, {1000, 600}},
    };
    for (const Case& c : cases) {
        Size got = fit_minimum_size(c.minimum, c.area);
        EXPECT_EQ(got.width, c.expected.width);
        EXPECT_EQ(got.height, c.expected.height);
    }
}

}  // namespace
}  // namespace dv::desktop
