// The bridge's rules without a display: the application built over a stand-in
// platform whose windows record what the bridge asks of them. The pages'
// messages go in as the platform hands them over; the answers and the scripts
// run in each page come out.
#include "desktop/bridge.hpp"
#include "desktop/app.hpp"
#include "desktop/platform.hpp"
#include "json/json.hpp"
#include "os/fd.hpp"
#include "os/single_copy.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace dv::desktop {
namespace {

// A message's arguments read from JSON text, as the platform reads them from
// the page's JavaScript value.
class JsonArgs final : public Args {
  public:
    // Holds the parsed JSON value; the reads below work on it directly.
    explicit JsonArgs(json::Value v) : v_(std::move(v)) {}
    // Test messages are expected to be valid JSON; value() is taken without checking.
    static std::unique_ptr<Args> parse(std::string_view text) {
        return std::make_unique<JsonArgs>(json::parse(text).value());
    }

    // A key present with a null value counts as absent.
    bool has(std::string_view key) const override {
        const json::Value* p = get(key);
        return p && !p->is_null();
    }
    // A value of another kind yields nullopt, not a conversion.
    std::optional<std::string> string(std::string_view key) const override {
        const json::Value* p = get(key);
        return p && p->is_string() ? std::optional(p->as_string()) : std::nullopt;
    }
    // All three JSON number kinds are read as double, as a page's number arrives, so integers
    // beyond 2^53 lose exactness here and the bridge has to check ranges itself.
    std::optional<double> number(std::string_view key) const override {
        const json::Value* p = get(key);
        if (!p) return std::nullopt;
        switch (p->kind()) {
            case json::Value::Kind::Int:
                return static_cast<double>(p->as_int());
            case json::Value::Kind::UInt:
                return static_cast<double>(p->as_uint());
            case json::Value::Kind::Double:
                return p->as_double();
            default:
                return std::nullopt;
        }
    }
    std::optional<bool> boolean(std::string_view key) const override {
        const json::Value* p = get(key);
        return p && p->is_bool() ? std::optional(p->as_bool()) : std::nullopt;
    }
    // Each nested object gets its own JsonArgs holding a copy of that value.
    std::unique_ptr<Args> object(std::string_view key) const override {
        const json::Value* p = get(key);
        return p && p->is_object() ? std::make_unique<JsonArgs>(*p) : nullptr;
    }
    // Elements that are not objects are skipped, so a mixed array yields only its objects.
    std::vector<std::unique_ptr<Args>> array(std::string_view key) const override {
        std::vector<std::unique_ptr<Args>> out;
        if (const json::Value* p = get(key); p && p->is_array())
            for (const json::Value& e : p->as_array())
                if (e.is_object()) out.push_back(std::make_unique<JsonArgs>(e));
        return out;
    }
    // Likewise, elements that are not strings are skipped.
    std::vector<std::string> strings(std::string_view key) const override {
        std::vector<std::string> out;
        if (const json::Value* p = get(key); p && p->is_array())
            for (const json::Value& e : p->as_array())
                if (e.is_string()) out.push_back(e.as_string());
        return out;
    }
    // The value as compact JSON, or "null" when the key is absent; RecordingPlugin therefore
    // records "null" for a call without a url.
    std::string json(std::string_view key) const override {
        const json::Value* p = get(key);
        return p ? json::to_compact(*p) : "null";
    }

  private:
    // Any key lookup on a message that is not an object finds nothing.
    const json::Value* get(std::string_view key) const {
        return v_.is_object() ? v_.find(key) : nullptr;
    }
    json::Value v_;
};

// What the page receives: the answer's value as JSON, and whether it fulfils.
struct Answer {
    // ok says whether the page's promise fulfils or rejects.
    bool ok = false;
    // Always JSON text: error() quotes its plain text, so refused() below builds the same value
    // for comparison.
    std::string value;
    friend bool operator==(const Answer&, const Answer&) = default;
};
// Used by gtest to print answers in failure messages.
std::ostream& operator<<(std::ostream& os, const Answer& a) {
    return os << (a.ok ? "ok " : "err ") << a.value;
}

// Records the bridge's single answer into the test's optional.
class RecordedReply final : public Reply {
  public:
    explicit RecordedReply(std::optional<Answer>& out) : out_(out) {}
    void ok(std::string value_json) override { settle({true, std::move(value_json)}); }
    // Plain error text reaches the page as a JSON string.
    void error(std::string text) override { settle({false, json_quote(text)}); }
    void error_json(std::string value_json) override { settle({false, std::move(value_json)}); }

  private:
    // Every reply must settle exactly once: a second answer fails the test, and post() fails it
    // when there is none.
    void settle(Answer a) {
        // The message shows both answers so that a double reply can be traced.
        EXPECT_FALSE(out_.has_value()) << "answered twice: " << *out_ << ", then " << a;
        out_ = std::move(a);
    }
    // Refers to the optional owned by the caller; that optional must outlive every answer given
    // through this reply.
    std::optional<Answer>& out_;
};

// One event as the page's dispatcher receives it.
struct Delivered {
    // payload_json is the payload's JSON text as received, not the parsed value.
    std::string event, payload_json;
    // nullopt for an event sent to all windows; the target label for emit_to and for a window's
    // own notices.
    std::optional<std::string> target;
    friend bool operator==(const Delivered&, const Delivered&) = default;
};

// Records every operation asked of it instead of drawing anything, and keeps the scripts run in
// its page so that delivered events can be read back.
class FakeWindow final : public Window {
  public:
    // Takes the platform's shared counter of live windows.
    FakeWindow(WindowOptions o, WindowEvents& events, std::shared_ptr<int> alive)
        : Window(std::move(o)), events_(events), alive_(std::move(alive)) {
        // The counter goes up on construction and down in the destructor, so the test sees when
        // the app actually frees a window.
        ++*alive_;
    }
    // Destroy, below, only reports the window gone; the object is freed when the app releases it.
    ~FakeWindow() override { --*alive_; }

    // Whether the page is of the app origin; open() sets it, and the bridge refuses messages from
    // pages that are not.
    bool local = true;
    bool maximized = false;
    // start_dragging returns this; false stands for no pointer press to drag from.
    bool pointer_pressed = true;
    std::vector<std::string> calls;    // the window operations, in order
    std::vector<std::string> scripts;  // run in its page

    // The events delivered to its page (the dispatcher's arguments read back).
    std::vector<Delivered> delivered() const {
        // Each delivery is a script of the form head + "event, payload, target)".
        static constexpr std::string_view head = "window.__DV_DELIVER__&&window.__DV_DELIVER__(";
        std::vector<Delivered> out;
        for (const std::string& s : scripts) {
            if (!s.starts_with(head)) continue;
            // Dropping the head and the closing parenthesis and wrapping the rest in brackets
            // parses the three arguments as one JSON array.
            auto args =
                json::parse("[" + s.substr(head.size(), s.size() - head.size() - 1) + "]").value();
            const auto& a = args.as_array();
            // The payload arrives as a JSON string holding its own JSON text; the target is a
            // string or null.
            out.push_back({a[0].as_string(), a[1].as_string(),
                           a[2].is_null() ? std::nullopt : std::optional(a[2].as_string())});
        }
        return out;
    }

    // Read by the bridge each time it checks the page's origin.
    bool page_is_local() const override { return local; }
    void run_script(const std::string& source) override { scripts.push_back(source); }
    void maximize() override {
        calls.push_back("maximize");
        maximized = true;
    }
    void unmaximize() override {
        calls.push_back("unmaximize");
        maximized = false;
    }
    bool is_maximized() const override { return maximized; }
    void minimize() override { calls.push_back("minimize"); }
    // Records which window asked, or "none".
    void show(Window* asked_by, std::function<void()> shown) override {
        calls.push_back("show asked by " + (asked_by ? asked_by->label : std::string("none")));
        // Calls back at once, as if the window had been shown immediately.
        shown();
    }
    void hide() override { calls.push_back("hide"); }
    void focus() override { calls.push_back("focus"); }
    bool visible = true;
    bool is_visible() const override { return visible; }
    void bring_forward() override { calls.push_back("bring forward"); }
    // As on screen: a destroyed window reports that it is gone.
    void destroy() override {
        calls.push_back("destroy");
        // Reports the window gone to the app's events within the call, so the registry drops it
        // before destroy() returns.
        events_.gone(*this);
    }
    // Records only the requested state; nothing else changes.
    void set_fullscreen(bool on) override {
        calls.push_back(on ? "fullscreen on" : "fullscreen off");
    }
    // The int casts truncate, so -1920.4 is recorded as "move -1920 0".
    void move_to(double x, double y) override {
        calls.push_back("move " + std::to_string(int(x)) + " " + std::to_string(int(y)));
    }
    void resize_to(double width, double height) override {
        calls.push_back("resize " + std::to_string(int(width)) + " " + std::to_string(int(height)));
    }
    // Records the attempt even when no pointer is pressed.
    bool start_dragging() override {
        calls.push_back("drag");
        return pointer_pressed;
    }

  private:
    WindowEvents& events_;
    std::shared_ptr<int> alive_;
};

// What the platform was asked to create: the label, the page address and the scripts run before
// the page.
struct Created {
    std::string label, address;
    std::vector<std::string> scripts;
};

// Makes FakeWindows, offers two fixed monitors and lets the test drive the event loop by hand
// through wake, fire_timers and run_pending.
class FakePlatform final : public Platform {
  public:
    explicit FakePlatform(WindowEvents& events) : events_(events) {}

    // Every successful window creation in order, the app's own start windows included.
    std::vector<Created> created;
    // Holds the error text for the next creation; that creation fails and the text is cleared.
    std::optional<std::string> refuse_next;  // the next window cannot be made
    std::vector<std::function<void()>> pending;
    int quits = 0;
    // Its windows not yet freed; shared with them, which may outlive it.
    std::shared_ptr<int> windows_alive = std::make_shared<int>(0);

    // Refusal is checked first, so a refused creation leaves nothing in `created`.
    std::expected<std::unique_ptr<Window>, std::string> create_window(
        const WindowOptions& options, const std::string& address,
        const std::vector<std::string>& scripts) override {
        // exchange() clears refuse_next, so only one creation fails.
        if (refuse_next) return std::unexpected(*std::exchange(refuse_next, std::nullopt));
        // Every window gets the platform's counter, which the windows keep alive even after the
        // platform is gone.
        created.push_back({options.label, address, scripts});
        return std::make_unique<FakeWindow>(options, events_, windows_alive);
    }
    std::vector<MonitorInfo> monitors() const override {
        // A named primary monitor at the origin, 1920×1080 at scale 1, and an unnamed one to its
        // right at x 1920, 1280×1024 at scale 2.
        return {{"HDMI-1", 0, 0, 1920, 1080, 1}, {std::nullopt, 1920, 0, 1280, 1024, 2}};
    }
    // The primary monitor is the first one listed.
    std::optional<MonitorInfo> primary_monitor() const override { return monitors().front(); }
    std::string engine_version() const override { return "2.50.1"; }
    // Returns at once: the tests run the loop's work themselves.
    void run_loop() override {}
    void quit_loop() override { ++quits; }
    // Deferred calls wait in `pending` until run_pending().
    void defer(std::function<void()> fn) override { pending.push_back(std::move(fn)); }

    // Descriptor watches and timers, run by the test as the loop would.
    struct Watch {
        // The same map holds descriptor watches and timers.
        int fd = -1;  // -1: a timer
        std::function<void()> fn;
    };
    // Ordered by id, which follows the order in which watches and timers were created.
    std::map<unsigned, Watch> watches;
    unsigned last_id = 0;
    // Watches and timers take their ids from one counter, so ids are never reused.
    unsigned watch(int fd, std::function<void()> ready) override {
        watches[++last_id] = {fd, std::move(ready)};
        return last_id;
    }
    // The interval is ignored: fire_timers runs every timer at once.
    unsigned start_timer(unsigned, std::function<void()> fn) override {
        watches[++last_id] = {-1, std::move(fn)};
        return last_id;
    }
    // Removes a watch or a timer; an unknown id does nothing.
    void stop_watch(unsigned id) override { watches.erase(id); }

    // One wake-up of the loop: each watch whose descriptor is readable runs once.
    void wake() {
        // The ids are collected first because callbacks may add or stop watches while the loop
        // runs; each id is looked up again in case an earlier callback removed it.
        std::vector<unsigned> ids;
        for (auto& [id, w] : watches)
            if (w.fd >= 0) ids.push_back(id);
        for (unsigned id : ids) {
            auto it = watches.find(id);
            if (it == watches.end()) continue;
            // A zero time-out checks readability without blocking.
            pollfd p{it->second.fd, POLLIN, 0};
            // An unreadable descriptor is skipped this round, as the real loop would not call it.
            if (::poll(&p, 1, 0) != 1) continue;
            // Copied, because a callback that stops its own watch would otherwise destroy the
            // function while it runs.
            auto fn = it->second.fn;  // the watch may end itself
            fn();
        }
    }
    // Every timer, as when their time has come.
    void fire_timers() {
        // Timers are one-shot, and only those present at the start run; a timer started by a
        // callback waits for the next fire_timers().
        std::vector<unsigned> ids;
        for (auto& [id, w] : watches)
            if (w.fd < 0) ids.push_back(id);
        for (unsigned id : ids) {
            auto it = watches.find(id);
            if (it == watches.end()) continue;
            // Removed before running, so the timer is gone even if its callback throws, and a
            // callback may stop it without effect.
            auto fn = std::move(it->second.fn);
            watches.erase(it);
            fn();
        }
    }

    // Runs the deferred calls that were pending when it started.
    void run_pending() {
        // Taken out first, so calls deferred by these wait for the next run_pending().
        auto now = std::move(pending);
        // A moved-from vector's contents are unspecified, so it is cleared explicitly.
        pending.clear();
        for (auto& fn : now) fn();
    }

  private:
    WindowEvents& events_;
};

// A plugin that records the operations it is handed; it knows "open_url" only.
class RecordingPlugin final : public Plugin {
  public:
    // Appends "window op url-json" to the test's list for every call it is handed.
    explicit RecordingPlugin(std::vector<std::string>& seen) : seen_(seen) {}
    std::string_view area() const override { return "opener"; }
    std::vector<std::string> page_scripts() const override { return {"window.__opener = 1;"}; }
    // Records before any check, so operations it then declines are recorded too.
    bool handle(PluginCall& call) override {
        // args.json() gives "null" for a missing url.
        seen_.push_back(call.window.label + " " + std::string(call.op) + " " +
                        call.args.json("url"));
        // Throws for the url "lancer", so the test can see how the bridge handles a plugin that
        // throws.
        if (call.args.string("url") == "lancer") throw std::runtime_error("adresse illisible");
        // false tells the bridge the operation is unknown, and the page is answered "introuvable".
        if (call.op != "open_url") return false;
        call.reply->ok("null");
        return true;
    }

  private:
    std::vector<std::string>& seen_;
};

// Each test starts with a freshly built app over the test platform; open(), post() and call() send
// page messages and collect their answers.
class Bridge : public ::testing::Test {
  protected:
    // Built anew for each test; a test may call build() again to change the handler or the
    // plugins.
    void SetUp() override { build(); }

    // The application over the stand-in platform, with a program command
    // handler that knows "count_concours" (answers 3), "delete_concours"
    // (fails with its own text) and "boom" (throws), unless `no_handler`; with
    // the updater's plugin when asked.
    void build(bool no_handler = false, bool with_updater = false) {
        // The application's fixed configuration, the same one assets_test checks.
        auto config = build_app_config();
        ASSERT_TRUE(config.has_value()) << config.error();
        AppBuilder builder;
        builder.plugin(std::make_unique<RecordingPlugin>(plugin_calls));
        // The updater plugin is only added when asked, so without it its operations are unknown.
        if (with_updater) builder.plugin(make_updater_plugin());
        // With no_handler, no program command is known at all.
        if (!no_handler) {
            // The handler returns true when it handles a command, and false to leave it unknown.
            builder.commands(
                [this](App&, std::string_view name, std::string args_json, Completion done) {
                    // Records the name and the arguments' JSON text exactly as the bridge passed
                    // them.
                    routed.push_back(std::string(name) + " " + args_json);
                    // The comma operator answers through done and then returns true.
                    if (name == "count_concours") return done(true, "3"), true;
                    if (name == "delete_concours")
                        return done(false, json_quote("Concours verrouillé")), true;
                    // Throws for "boom", so the test can see how the bridge handles a command that
                    // throws.
                    if (name == "boom") throw std::runtime_error("plus de mémoire");
                    // Any other name is declined, including names that differ only in case.
                    return false;
                });
        }
        // The factory stores a raw pointer to the platform it hands over; the pointer stays valid
        // while the app owns it.
        auto built = builder.build(
            std::move(*config), {}, [this](const AppConfig&, RunOptions, WindowEvents& events) {
                auto p = std::make_unique<FakePlatform>(events);
                platform = p.get();
                return std::expected<std::unique_ptr<Platform>, std::string>(std::move(p));
            });
        ASSERT_TRUE(built.has_value()) << built.error();
        // Replacing `app` discards any app built before, together with its platform.
        app = std::move(*built);
    }

    // Creates a window through the app as a page would, then marks whether its page is of the app
    // origin.
    FakeWindow& open(const std::string& label, bool local = true) {
        WindowOptions o;
        o.label = label;
        // The window is registered under `label` in the app.
        auto made = app->create_window(o);
        EXPECT_TRUE(made.has_value()) << made.error();
        // Every window comes from FakePlatform::create_window, so the cast holds.
        auto& w = static_cast<FakeWindow&>(**made);
        // Set after creation; the bridge checks the origin when each message arrives.
        w.local = local;
        return w;
    }

    // A page message as the platform hands it over, with the run key unless given.
    Answer post(Window& from, const std::string& message_json) {
        // The answer must come before message() returns; post() does not run the loop.
        std::optional<Answer> answer;
        // The message goes in through the same entry point the platform uses for page messages.
        app->internals().message(from, *JsonArgs::parse(message_json),
                                 std::make_shared<RecordedReply>(answer));
        // A missing answer fails the test, naming the message.
        EXPECT_TRUE(answer.has_value()) << message_json << " got no answer";
        return answer.value_or(Answer{false, "<none>"});
    }
    // Builds a well-formed message with this run's key and call id 1; args_json is inserted as raw
    // JSON text.
    Answer call(Window& from, std::string_view cmd, std::string_view args_json = "{}") {
        // json_quote escapes the key and the command name; the arguments are not quoted.
        return post(from, "{\"key\":" + json_quote(app->internals().key) + ",\"id\":1,\"cmd\":" +
                              json_quote(cmd) + ",\"args\":" + std::string(args_json) + "}");
    }

    // The answer a page gets for a refusal with plain text.
    static Answer refused(std::string_view text) { return {false, json_quote(text)}; }
    static Answer answered(std::string_view value_json) { return {true, std::string(value_json)}; }

    // Rebuilt by each build(), which also replaces `platform`.
    std::unique_ptr<App> app;
    // Not owned: the app owns the platform.
    FakePlatform* platform = nullptr;
    std::vector<std::string> routed;
    std::vector<std::string> plugin_calls;
};

// A message is served only when it comes from a page of the app origin and carries this run's key
// exactly.
TEST_F(Bridge, OnlyPagesOfTheAppOriginWithThisRunsKeyAreServed) {
    FakeWindow& main = open("main");
    FakeWindow& foreign = open("ecran-salle", false);
    // A fresh key is made for each run and injected into the app's pages.
    const std::string key = app->internals().key;
    // The key is 32 characters long.
    ASSERT_EQ(key.size(), 32u);
    // `near` differs from the key in its last character only.
    std::string near = key;
    // Flips between '0' and '1', so `near` differs whatever the last character is.
    near.back() = near.back() == '0' ? '1' : '0';

    // The same refusal text covers a wrong key, a missing key and a foreign origin.
    const Answer not_recognised = refused("Appel refusé : page non reconnue");
    struct Case {
        const char* what;
        Window* from;
        std::string message;
        Answer answer;
    };
    // The cases cover an exact key, a one-character change, a 31-character prefix, no key, a key
    // that is a number, the right key from a foreign page, and a missing or empty command.
    const Case cases[] = {
        {"the run key", &main,
         "{\"key\":" + json_quote(key) + ",\"id\":1,\"cmd\":\"count_concours\"}", answered("3")},
        {"one digit off", &main,
         "{\"key\":" + json_quote(near) + ",\"id\":1,\"cmd\":\"count_concours\"}", not_recognised},
        {"a prefix of it", &main,
         "{\"key\":" + json_quote(key.substr(0, 31)) + ",\"cmd\":\"count_concours\"}",
         not_recognised},
        {"no key", &main, "{\"id\":1,\"cmd\":\"count_concours\"}", not_recognised},
        {"a key that is no text", &main, "{\"key\":1,\"cmd\":\"count_concours\"}", not_recognised},
        {"the run key from another origin", &foreign,
         "{\"key\":" + json_quote(key) + ",\"id\":1,\"cmd\":\"count_concours\"}", not_recognised},
        {"no command", &main, "{\"key\":" + json_quote(key) + ",\"id\":1}",
         refused("Appel sans nom de commande")},
        {"an empty command", &main, "{\"key\":" + json_quote(key) + ",\"cmd\":\"\"}",
         refused("Appel sans nom de commande")},
    };
    // post() is used rather than call(), so that malformed messages can be sent.
    for (const Case& c : cases) EXPECT_EQ(post(*c.from, c.message), c.answer) << c.what;
    // Only the accepted call reached the commands.
    EXPECT_EQ(routed, std::vector<std::string>{"count_concours {}"});
}

// The args value reaches the handler as JSON text; a missing or null value becomes "{}".
TEST_F(Bridge, ProgramCommandsGoToTheHandlerWithTheirArguments) {
    FakeWindow& main = open("main");
    struct Case {
        std::string cmd, args;
        Answer answer;
        std::string routed;  // what the handler was given
    };
    // Names are case-sensitive: "Count_concours" reaches the handler, which declines it, so the
    // page is told the command does not exist.
    const Case cases[] = {
        {"count_concours", "{}", answered("3"), "count_concours {}"},
        {"count_concours", "null", answered("3"), "count_concours {}"},
        {"count_concours", "{\"limit\":2,\"nom\":\"é\"}", answered("3"),
         "count_concours {\"limit\":2,\"nom\":\"é\"}"},
        // The command's own error text reaches the page as it is.
        {"delete_concours", "{\"id\":4}", refused("Concours verrouillé"),
         "delete_concours {\"id\":4}"},
        {"Count_concours", "{}", refused("Commande « Count_concours » introuvable"),
         "Count_concours {}"},
    };
    // `routed` is cleared for each case, so it shows only that case's call.
    for (const Case& c : cases) {
        routed.clear();
        // The handler's own error JSON reaches the page unchanged.
        EXPECT_EQ(call(main, c.cmd, c.args), c.answer) << c.cmd << " " << c.args;
        EXPECT_EQ(routed, std::vector<std::string>{c.routed}) << c.cmd;
    }
    // A message without arguments counts as an empty object.
    routed.clear();
    // The message has no "args" key at all.
    EXPECT_EQ(
        post(main, "{\"key\":" + json_quote(app->internals().key) + ",\"cmd\":\"count_concours\"}"),
        answered("3"));
    EXPECT_EQ(routed, std::vector<std::string>{"count_concours {}"});
    // Program commands never go to plugins.
    EXPECT_TRUE(plugin_calls.empty());
}

// With no handler installed, every program command is answered as unknown.
TEST_F(Bridge, WithoutACommandHandlerEveryProgramCommandIsUnknown) {
    // Rebuilds the app with no handler, replacing the one SetUp made.
    build(true);
    FakeWindow& main = open("main");
    EXPECT_EQ(call(main, "count_concours"), refused("Commande « count_concours » introuvable"));
}

// Framework operations are checked call by call against the permission table:
// the calling window's label and whether its page is of the app origin.
TEST_F(Bridge, EachFrameworkOperationIsCheckedForTheCallingWindow) {
    // The labels main and splash are allowed open_url; "autre" is not.
    FakeWindow& main = open("main");
    FakeWindow& splash = open("splash");
    FakeWindow& other = open("autre");
    // A foreign page under a label; its messages are refused before the permission table is
    // consulted.
    FakeWindow& foreign_hall = open("ecran-salle", false);
    const std::string url = "{\"url\":\"https://example.org/\"}";
    struct Case {
        Window* from;
        std::string cmd;
        std::string args;
        Answer answer;
    };
    // Names have the form "plugin:area|op"; a name without "|op" matches no permission.
    const Case cases[] = {
        {&main, "plugin:opener|open_url", url, answered("null")},
        {&splash, "plugin:opener|open_url", url, answered("null")},
        {&other, "plugin:opener|open_url", url,
         refused("Command plugin:opener|open_url not allowed by ACL")},
        {&main, "plugin:app|version", "{}", answered("\"1.2.3\"")},
        {&other, "plugin:app|version", "{}",
         refused("Command plugin:app|version not allowed by ACL")},
        {&main, "plugin:app|framework_version", "{}", answered("\"2.50.1\"")},
        // Not in the table for any window.
        {&main, "plugin:app|restart", "{}",
         refused("Command plugin:app|restart not allowed by ACL")},
        {&main, "plugin:window|set_title", "{}",
         refused("Command plugin:window|set_title not allowed by ACL")},
        {&main, "plugin:opener", "{}", refused("Command plugin:opener not allowed by ACL")},
        // Allowed, but handled by no plugin of this build, or unknown to the plugin.
        {&main, "plugin:updater|check", "{}",
         refused("Commande « plugin:updater|check » introuvable")},
        {&main, "plugin:opener|reveal_item_in_dir", "{}",
         refused("Commande « plugin:opener|reveal_item_in_dir » introuvable")},
    };
    // Each case is reported with the calling window's label and the command.
    for (const Case& c : cases)
        EXPECT_EQ(call(*c.from, c.cmd, c.args), c.answer) << c.from->label << " " << c.cmd;
    // Refused calls never reached the plugin.
    EXPECT_EQ(plugin_calls, (std::vector<std::string>{"main open_url \"https://example.org/\"",
                                                      "splash open_url \"https://example.org/\"",
                                                      "main reveal_item_in_dir null"}));
    // The program's own commands are outside the table: any window may call them.
    EXPECT_EQ(call(other, "count_concours"), answered("3"));

    // A page of another origin gets no message through; were one to reach the
    // table, its window's label would not be enough.
    EXPECT_EQ(call(foreign_hall, "plugin:opener|open_url", url),
              refused("Appel refusé : page non reconnue"));
    // framework_call goes straight to the permission check, skipping the key and origin checks on
    // the message.
    std::optional<Answer> answer;
    // Even so, the table refuses the foreign page.
    app->internals().framework_call(foreign_hall, "plugin:opener|open_url", *JsonArgs::parse(url),
                                    std::make_shared<RecordedReply>(answer));
    // The refusal is the permission-table text, not the unrecognised-page text.
    EXPECT_EQ(answer, refused("Command plugin:opener|open_url not allowed by ACL"));
    // The plugin still saw only the three calls recorded above.
    EXPECT_EQ(plugin_calls.size(), 3u);
}

// emit reaches every page of the app origin, the sender included; emit_to reaches only the named
// window.
TEST_F(Bridge, EventsReachTheirTargetsAmongTheAppsPages) {
    FakeWindow& main = open("main");
    FakeWindow& hall = open("ecran-salle");
    FakeWindow& foreign = open("splash", false);

    // Returns null once the event is handed to the pages, whoever receives it.
    EXPECT_EQ(call(main, "plugin:event|emit",
                   "{\"event\":\"salle:view\",\"payload\":{\"view\":\"tables\"}}"),
              answered("null"));
    // Sent to all, so no target is recorded.
    const Delivered to_all{"salle:view", "{\"view\":\"tables\"}", std::nullopt};
    EXPECT_EQ(main.delivered(), std::vector<Delivered>{to_all});  // the sender included
    EXPECT_EQ(hall.delivered(), std::vector<Delivered>{to_all});
    // A page of another origin is never sent events.
    EXPECT_TRUE(foreign.delivered().empty());

    // The target label is kept with the event, so the page knows it was addressed to it.
    EXPECT_EQ(call(main, "plugin:event|emit_to",
                   "{\"event\":\"salle:zoom\",\"target\":\"ecran-salle\",\"payload\":2}"),
              answered("null"));
    // The target window gets the event with its label as target; main gets nothing new.
    EXPECT_EQ(hall.delivered().back(), (Delivered{"salle:zoom", "2", "ecran-salle"}));
    // Main still has only the emit from before.
    EXPECT_EQ(main.delivered().size(), 1u);
    // A target with no window reaches nobody; the call still succeeds.
    EXPECT_EQ(
        call(main, "plugin:event|emit_to", "{\"event\":\"salle:zoom\",\"target\":\"absente\"}"),
        answered("null"));
    // 1 for main plus 2 for the hall: the unknown target added nothing.
    EXPECT_EQ(main.delivered().size() + hall.delivered().size(), 3u);
    // No payload is null.
    EXPECT_EQ(call(hall, "plugin:event|emit", "{\"event\":\"salle:closed\"}"), answered("null"));
    // Sent from the hall, it reaches main too, with "null" as payload.
    EXPECT_EQ(main.delivered().back(), (Delivered{"salle:closed", "null", std::nullopt}));

    // Refused event calls deliver nothing.
    struct Refusal {
        std::string op, args;
        Answer answer;
    };
    // An event name with a space, a missing name and an empty name are refused, as is emit_to
    // without a target.
    const Refusal refusals[] = {
        {"emit_to", "{\"event\":\"salle:zoom\"}", refused("Fenêtre destinataire manquante")},
        {"emit", "{\"event\":\"salle zoom\"}", refused("Nom d’événement invalide")},
        {"emit", "{}", refused("Nom d’événement invalide")},
        {"listen", "{\"event\":\"\"}", refused("Nom d’événement invalide")},
    };
    // Refused by name checks before any delivery.
    for (const Refusal& r : refusals)
        EXPECT_EQ(call(main, "plugin:event|" + r.op, r.args), r.answer) << r.args;
    // Still 5: 2 for main plus 3 for the hall, from before the refusals.
    EXPECT_EQ(main.delivered().size() + hall.delivered().size(), 5u);
}

// The host sends a window its own resize and close notices only while its page listens to them.
TEST_F(Bridge, AWindowsOwnNoticesGoToItsPageOnlyWhileItListens) {
    // Window notices are counted per window and per event; a notice goes out only while that
    // window's own count is above zero.
    FakeWindow& main = open("main");
    FakeWindow& hall = open("ecran-salle");
    // internals() receives the window events from the platform; the test calls it as the platform
    // would.
    auto& events = app->internals();
    // Listens or stops listening to `event` for the window named `target`, through the calling
    // window's page.
    const auto listen = [&](FakeWindow& w, std::string_view op, std::string_view event,
                            std::string_view target) {
        return call(w, std::string("plugin:event|") + std::string(op),
                    "{\"event\":" + json_quote(event) + ",\"target\":" + json_quote(target) + "}");
    };

    // With no listener, nothing is delivered.
    events.resized(hall, 800, 600);
    EXPECT_TRUE(hall.delivered().empty());
    // Listening with another window as the target counts for neither.
    EXPECT_EQ(listen(main, "listen", "window:resized", "ecran-salle"), answered("null"));
    // Main listens with the hall as its target, which enables the notice neither for the hall nor
    // for main.
    events.resized(hall, 800, 600);
    events.resized(main, 800, 600);
    EXPECT_TRUE(hall.delivered().empty());
    EXPECT_TRUE(main.delivered().empty());
    // Two listeners, one stops: still listening.
    listen(hall, "listen", "window:resized", "ecran-salle");
    // The hall listens twice, then stops once.
    listen(hall, "listen", "window:resized", "ecran-salle");
    listen(hall, "unlisten", "window:resized", "ecran-salle");
    // One listener is left, so the resize is delivered with its size as JSON and the hall as
    // target.
    events.resized(hall, 1024, 768);
    EXPECT_EQ(hall.delivered(),
              (std::vector<Delivered>{
                  {"window:resized", "{\"width\":1024,\"height\":768}", "ecran-salle"}}));
    // Stops the last listener.
    listen(hall, "unlisten", "window:resized", "ecran-salle");
    // An extra unlisten leaves no debt: one listen below is enough to enable the notice again.
    listen(hall, "unlisten", "window:resized", "ecran-salle");  // never below none
    // Not delivered: no listener.
    events.resized(hall, 640, 480);
    EXPECT_EQ(hall.delivered().size(), 1u);
    // Back to one listener.
    listen(hall, "listen", "window:resized", "ecran-salle");
    events.resized(hall, 640, 480);
    // Only the second resize since the re-listen was delivered.
    EXPECT_EQ(hall.delivered().size(), 2u);
    EXPECT_TRUE(main.delivered().empty());

    // A close request: a page that listens handles it, else the window goes at once.
    EXPECT_FALSE(events.close_requested(hall));
    // Before this, the hall had no close listener: close_requested returned false, and the window
    // is left to close as usual.
    listen(main, "listen", "window:close-requested", "main");
    // true means the page handles the close itself; the request is delivered to it with a null
    // payload.
    EXPECT_TRUE(events.close_requested(main));
    EXPECT_EQ(main.delivered(),
              (std::vector<Delivered>{{"window:close-requested", "null", "main"}}));
    // Closing a window whose page listens for close requests only sends the request again; the
    // window is not closed.
    EXPECT_EQ(call(main, "plugin:window|close", "{\"label\":\"main\"}"), answered("null"));
    EXPECT_EQ(main.delivered().size(), 2u);
    // No operation reached main's window.
    EXPECT_TRUE(main.calls.empty());
    // The hall does not listen, so close destroys it at once and the registry drops its label.
    EXPECT_EQ(call(main, "plugin:window|close", "{\"label\":\"ecran-salle\"}"), answered("null"));
    // Only main is left.
    EXPECT_EQ(app->window_labels(), std::vector<std::string>{"main"});
}

// Without a label, an operation acts on the calling window; with a label, on the named one. A
// refused call touches no window.
TEST_F(Bridge, WindowOperationsActOnTheNamedWindowOrTheCaller) {
    FakeWindow& main = open("main");
    FakeWindow& hall = open("ecran-salle");
    struct Case {
        std::string cmd, args;
        Answer answer;
        FakeWindow* target;    // the window that must have received the call
        std::string recorded;  // its last recorded operation
    };
    // Each case gives the expected answer, the window that must record one new operation, and what
    // that operation is; a null target means no window records anything.
    const Case cases[] = {
        {"maximize", "{}", answered("null"), &main, "maximize"},
        {"is_maximized", "{}", answered("true"), &main, "maximize"},
        {"is_maximized", "{\"label\":\"ecran-salle\"}", answered("false"), nullptr, ""},
        {"unmaximize", "{}", answered("null"), &main, "unmaximize"},
        {"is_maximized", "{}", answered("false"), &main, "unmaximize"},
        {"minimize", "{\"label\":\"ecran-salle\"}", answered("null"), &hall, "minimize"},
        {"hide", "{\"label\":\"ecran-salle\"}", answered("null"), &hall, "hide"},
        {"set_fullscreen", "{\"label\":\"ecran-salle\",\"value\":true}", answered("null"), &hall,
         "fullscreen on"},
        {"set_position", "{\"label\":\"ecran-salle\",\"value\":{\"x\":1920,\"y\":0}}",
         answered("null"), &hall, "move 1920 0"},
        {"set_size", "{\"label\":\"ecran-salle\",\"value\":{\"width\":1280,\"height\":1024}}",
         answered("null"), &hall, "resize 1280 1024"},
        {"set_focus", "{\"label\":\"ecran-salle\"}", answered("null"), &hall, "focus"},
        {"show", "{\"label\":\"ecran-salle\"}", answered("null"), &hall, "show asked by main"},
        {"start_dragging", "{}", answered("null"), &main, "drag"},
        {"get_all_windows", "{}", answered("[\"main\",\"ecran-salle\"]"), nullptr, ""},
        {"available_monitors", "{}",
         answered("[{\"name\":\"HDMI-1\",\"position\":{\"x\":0,\"y\":0},\"size\":{\"width\":1920,"
                  "\"height\":1080},"
                  "\"scaleFactor\":1},{\"name\":null,\"position\":{\"x\":1920,\"y\":0},\"size\":{"
                  "\"width\":1280,"
                  "\"height\":1024},\"scaleFactor\":2}]"),
         nullptr, ""},
        {"primary_monitor", "{}",
         answered("{\"name\":\"HDMI-1\",\"position\":{\"x\":0,\"y\":0},\"size\":{\"width\":1920,"
                  "\"height\":1080},"
                  "\"scaleFactor\":1}"),
         nullptr, ""},
        // Refusals: the window operation does not run.
        {"maximize", "{\"label\":\"absente\"}", refused("Fenêtre « absente » introuvable"), nullptr,
         ""},
        {"set_fullscreen", "{\"label\":\"ecran-salle\"}", refused("Plein écran : valeur manquante"),
         nullptr, ""},
        {"set_position", "{\"label\":\"ecran-salle\",\"value\":{\"x\":1}}",
         refused("Position manquante ou invalide"), nullptr, ""},
        {"set_size", "{\"label\":\"ecran-salle\",\"value\":{\"width\":0,\"height\":10}}",
         refused("Taille manquante ou invalide"), nullptr, ""},
        {"set_size", "{\"label\":\"ecran-salle\"}", refused("Taille manquante ou invalide"),
         nullptr, ""},
    };
    // Each case is sent from main.
    for (const Case& c : cases) {
        // Call counts are taken before each case, so each window's new operations can be checked.
        const std::size_t main_calls = main.calls.size(), hall_calls = hall.calls.size();
        EXPECT_EQ(call(main, "plugin:window|" + c.cmd, c.args), c.answer) << c.cmd << " " << c.args;
        for (FakeWindow* w : {&main, &hall}) {
            const std::size_t before = w == &main ? main_calls : hall_calls;
            // is_maximized only reads the state and records nothing, even when it has a target.
            const bool expected = w == c.target && c.cmd != "is_maximized";
            EXPECT_EQ(w->calls.size(), before + (expected ? 1 : 0)) << c.cmd << " on " << w->label;
            // The non-empty check keeps back() from being read on an empty vector.
            if (expected && !w->calls.empty()) {
                EXPECT_EQ(w->calls.back(), c.recorded) << c.cmd;
            }
        }
    }
    // Now start_dragging returns false, as when no pointer is pressed.
    main.pointer_pressed = false;
    // That false becomes a refusal for the page.
    EXPECT_EQ(call(main, "plugin:window|start_dragging"),
              refused("Aucun appui du pointeur d’où déplacer la fenêtre"));
}

// What a callback of the loop throws goes no further than its own call: one line on the
// error output, the page's call rejected, the loop and the program running on.
TEST_F(Bridge, ACallbackThatThrowsLeavesTheProgramRunning) {
    // Exceptions from page calls and from loop callbacks are caught at each call: one stderr line
    // each, a refusal for the page, and no quit.
    FakeWindow& main = open("main");
    app->internals().started_loop = true;
    struct PageCall {
        std::string cmd, args, line;
    };
    const PageCall page_calls[] = {
        {"boom", "{}", "Erreur interne (appel d’une page) : plus de mémoire\n"},
        {"plugin:opener|open_url", "{\"url\":\"lancer\"}",
         "Erreur interne (appel d’une page) : adresse illisible\n"},
    };
    // One case for a program command and one for a plugin that throws.
    for (const PageCall& c : page_calls) {
        ::testing::internal::CaptureStderr();
        // The throwing call is still answered, through its reply.
        const Answer answer = call(main, c.cmd, c.args);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.line) << c.cmd;
        // The page gets the common internal-error text, not the exception's message.
        EXPECT_EQ(answer, refused(internal_fault_text)) << c.cmd;
    }

    // The loop's own calls: a later call, a timer and a descriptor's watch.
    int pipe_ends[2];
    // A pipe serves as a descriptor the loop can watch.
    ASSERT_EQ(::pipe(pipe_ends), 0);
    // Both ends are closed at the end of the test.
    const os::UniqueFd read_end(pipe_ends[0]), write_end(pipe_ends[1]);
    // One byte makes the read end readable, so wake() runs its watch.
    ASSERT_EQ(::write(write_end.get(), "x", 1), 1);
    // Platform's later(), after() and watch_readable() reach the test platform's defer(),
    // start_timer() and watch(), which the test then runs by hand.
    Platform& loop = *app->internals().platform;
    int ran = 0;
    // Each throwing callback sits beside a plain one, to show that a throw does not stop the calls
    // after it.
    loop.later([] { throw std::runtime_error("appel différé perdu"); });
    loop.later([&] { ++ran; });
    // A thrown value that is not an exception is reported as unknown.
    loop.after(10, [] { throw 42; });
    loop.after(10, [&] { ++ran; });
    // std::bad_alloc's what() text goes into the line.
    loop.watch_readable(read_end.get(), [] { throw std::bad_alloc(); });
    ::testing::internal::CaptureStderr();
    // Deferred calls first, then timers, then the descriptor watch, which is the order of the
    // lines expected below.
    platform->run_pending();
    platform->fire_timers();
    platform->wake();
    // Each line names the kind of callback and the message.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "Erreur interne (appel différé) : appel différé perdu\n"
              "Erreur interne (minuterie) : exception inconnue\n"
              "Erreur interne (descripteur surveillé) : std::bad_alloc\n");
    // The two plain callbacks ran despite the throws before them.
    EXPECT_EQ(ran, 2);

    // No throw made the app quit its loop.
    EXPECT_EQ(platform->quits, 0);
    // The app still answers calls afterwards.
    EXPECT_EQ(call(main, "count_concours"), answered("3"));
}

// A number that a script of the page may send beyond what its integer holds (1e300, a
// negative count) is refused as a bad argument, never cast.
TEST_F(Bridge, NumbersBeyondTheirRangeAreRefused) {
    // Rebuilt with the updater plugin so that its arguments can be checked too; the app from SetUp
    // is discarded.
    build(false, true);
    FakeWindow& main = open("main");
    const std::string key = json_quote(app->internals().key);
    // Sends count_concours with the call id given as raw JSON.
    const auto message = [&](std::string_view id) {
        return "{\"key\":" + key + ",\"id\":" + std::string(id) + ",\"cmd\":\"count_concours\"}";
    };
    // Refused below: 1e300, a negative id, 9007199254740993 (2^53 + 1, which no double holds
    // exactly) and the id given as a string.
    const Answer bad_id = refused("Appel refusé : numéro d’appel invalide");
    for (std::string_view id : {"1e300", "-1", "9007199254740993", "\"1\""})
        EXPECT_EQ(post(main, message(id)), bad_id) << id;
    // None of the refused messages reached the handler.
    EXPECT_TRUE(routed.empty());
    // 2^53 − 1, the largest integer a double holds exactly, is accepted.
    EXPECT_EQ(post(main, message("9007199254740991")), answered("3"));

    struct Case {
        std::string cmd, args;
        Answer answer;
    };
    // Positions, sizes, an updater time-out and an update id out of their integer range, or
    // negative where a count is meant, are refused by name.
    const Case cases[] = {
        {"window|set_position", "{\"value\":{\"x\":1e300,\"y\":0}}",
         refused("Position manquante ou invalide")},
        {"window|set_position", "{\"value\":{\"x\":0,\"y\":-1e19}}",
         refused("Position manquante ou invalide")},
        {"window|set_size", "{\"value\":{\"width\":1e300,\"height\":600}}",
         refused("Taille manquante ou invalide")},
        {"updater|check", "{\"timeout\":1e300}", refused("Mise à jour : délai d’attente invalide")},
        {"updater|download_and_install", "{\"rid\":1e300}",
         refused("Mise à jour : numéro de mise à jour invalide")},
        {"updater|download_and_install", "{\"rid\":-4}",
         refused("Mise à jour : numéro de mise à jour invalide")},
    };
    // All calls go through main, without a label.
    for (const Case& c : cases)
        EXPECT_EQ(call(main, "plugin:" + c.cmd, c.args), c.answer) << c.cmd << " " << c.args;
    // No window operation ran for any refused case.
    EXPECT_TRUE(main.calls.empty());
    // In range, as ever.
    EXPECT_EQ(call(main, "plugin:window|set_position", "{\"value\":{\"x\":-1920.4,\"y\":0}}"),
              answered("null"));
    // Fractional and negative positions within range are accepted; the recorded "-1920" comes from
    // FakeWindow's int cast.
    EXPECT_EQ(main.calls, std::vector<std::string>{"move -1920 0"});
}

// Destroying a window removes its label at once, but the object is freed only by a deferred call,
// so the call still running on it can finish.
TEST_F(Bridge, DestroyedWindowsLeaveTheRegistryAndAreFreedFromTheLoop) {
    FakeWindow& main = open("main");
    open("ecran-salle");
    // Destroyed from main's page by label; FakeWindow::destroy reports the window gone at once.
    EXPECT_EQ(call(main, "plugin:window|destroy", "{\"label\":\"ecran-salle\"}"), answered("null"));
    EXPECT_EQ(app->window_labels(), std::vector<std::string>{"main"});
    EXPECT_EQ(app->find_window("ecran-salle"), nullptr);
    EXPECT_EQ(call(main, "plugin:window|show", "{\"label\":\"ecran-salle\"}"),
              refused("Fenêtre « ecran-salle » introuvable"));
    // Still held until the loop runs again: the signal that destroyed it may still use it.
    EXPECT_EQ(*platform->windows_alive, 2);
    // Runs the deferred release; the hall window is freed now.
    platform->run_pending();
    // Only main is left alive.
    EXPECT_EQ(*platform->windows_alive, 1);
    // The same label can be used again.
    EXPECT_EQ(call(main, "plugin:webview|create_webview_window",
                   "{\"options\":{\"label\":\"ecran-salle\"}}"),
              answered("null"));
    // The new window is added after main in the registry.
    EXPECT_EQ(app->window_labels(), (std::vector<std::string>{"main", "ecran-salle"}));
}

// A page may create windows only under new valid labels and at addresses inside the app; the
// platform's own failure is passed to the page.
TEST_F(Bridge, PagesCreateWindowsOfTheAppOnly) {
    FakeWindow& main = open("main");
    // Sends the options object given as raw JSON.
    const auto create = [&](std::string_view options) {
        return call(main, "plugin:webview|create_webview_window",
                    "{\"options\":" + std::string(options) + "}");
    };
    // A relative URL and hidden visibility are accepted.
    EXPECT_EQ(create("{\"label\":\"ecran-salle\",\"url\":\"/?concoursId=3\",\"visible\":false}"),
              answered("null"));
    // Two: main, made by open(), and the new window.
    ASSERT_EQ(platform->created.size(), 2u);
    const Created& made = platform->created.back();
    EXPECT_EQ(made.label, "ecran-salle");
    EXPECT_EQ(made.address, "app://localhost/?concoursId=3");
    // Its page gets the transport with this run's key and its own label first,
    // then each plugin's script, for pages of the app origin only.
    ASSERT_EQ(made.scripts.size(), 2u);
    // The first script carries this run's key and the new window's label as a JSON string.
    EXPECT_NE(made.scripts[0].find(app->internals().key), std::string::npos);
    EXPECT_NE(made.scripts[0].find("\"ecran-salle\""), std::string::npos);
    EXPECT_NE(made.scripts[1].find("window.__opener = 1;"), std::string::npos);
    // The second script holds each plugin's script, guarded so that it runs only when the page's
    // protocol is "app:".
    EXPECT_NE(made.scripts[1].find("location.protocol === \"app:\""), std::string::npos);

    struct Case {
        std::string options;
        Answer answer;
    };
    // Refused: a label already in use, a label with a space, no label, an absolute or
    // protocol-relative URL, and a colour that is not hex.
    const Case refusals[] = {
        {"{\"label\":\"ecran-salle\"}", refused("Une fenêtre « ecran-salle » existe déjà")},
        {"{\"label\":\"a b\"}", refused("Nom de fenêtre invalide : « a b »")},
        {"{\"url\":\"/\"}", refused("Nom de fenêtre manquant")},
        {"{\"label\":\"x\",\"url\":\"https://example.org/\"}",
         refused("Adresse de fenêtre hors de l’application : https://example.org/")},
        {"{\"label\":\"x\",\"url\":\"//example.org/\"}",
         refused("Adresse de fenêtre hors de l’application : //example.org/")},
        {"{\"label\":\"x\",\"backgroundColor\":\"vert\"}",
         refused("Couleur de fond invalide : vert")},
    };
    // The options are checked before the platform is asked, so `created` stays at 2.
    for (const Case& c : refusals) EXPECT_EQ(create(c.options), c.answer) << c.options;
    // With no options at all, the call is refused on its own.
    EXPECT_EQ(call(main, "plugin:webview|create_webview_window"),
              refused("Options de fenêtre manquantes"));
    // The platform's own failure reaches the page.
    platform->refuse_next = "plus de mémoire";
    // The platform's refusal text becomes the page's refusal.
    EXPECT_EQ(create("{\"label\":\"x\"}"), refused("plus de mémoire"));
    // Nothing was recorded for the refused creation.
    EXPECT_EQ(platform->created.size(), 2u);
    EXPECT_EQ(app->window_labels(), (std::vector<std::string>{"main", "ecran-salle"}));
}

// A connection to the listener as another start opens it (non-blocking); -1 when
// the backlog is full.
os::UniqueFd connect_to(int listener) {
    // Reads the listener's socket address and connects to it as another start of the program
    // would.
    sockaddr_un a{};
    socklen_t len = sizeof a;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
    // Non-blocking, so a full backlog fails the connect at once instead of blocking the test.
    os::UniqueFd s(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    // On failure, an empty UniqueFd, whose get() is negative.
    if (::connect(s.get(), reinterpret_cast<const sockaddr*>(&a), len) != 0) return os::UniqueFd();
    return s;
}

// A zero poll time-out: checks readability now, without waiting.
bool readable(int fd) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 0) == 1;
}

// Counts the entries of /proc/self/fd; the iterator's own descriptor is counted each time, so it
// cancels out in differences.
std::size_t open_descriptors() {
    std::size_t n = 0;
    // Opens the directory on each call; nothing is kept between calls.
    for (auto it = std::filesystem::directory_iterator("/proc/self/fd");
         it != std::filesystem::directory_iterator(); ++it)
        ++n;
    return n;
}

// Over a real socket of the data folder's guard, the stand-in loop woken as the
// real one would be.
TEST_F(Bridge, ALaterStartIsAnsweredThroughTheLoopWhateverElseCalls) {
    // A fresh folder, so the guard's claim there succeeds.
    test::TempDir dir;
    // Shared, so the app can keep the guard alive as long as it needs it.
    auto held = std::make_shared<os::FolderGuard>(os::FolderGuard::claim(dir.path().string()));
    os::FolderGuard& guard = *held;
    // A negative listener means the claim failed; the reason is printed.
    ASSERT_GE(guard.listener(), 0) << guard.reason();
    FakeWindow& main = open("main");
    FakeWindow& splash = open("splash");
    // Main is not visible, so the first window on screen in the list given below is splash.
    main.visible = false;  // still being prepared
    // The main loop's own context, which the holder's look for its way in answers
    // through, is made once and is no caller's descriptor.
    App::on_main([] {});
    // The baseline is taken after the one-off main-loop context exists, so only descriptors the
    // app opens for callers count.
    const std::size_t before = open_descriptors();
    // From here the app answers calls on the guard's listener; windows are considered in the order
    // main, splash.
    app->bring_forward_on_call(held, {"main", "splash"});

    // A flood is taken a few at a time: the loop goes round in between.
    std::vector<os::UniqueFd> silent;
    // 40 connections at once.
    for (int i = 0; i < 40; ++i) silent.push_back(connect_to(guard.listener()));
    // One wake accepts only some of them.
    platform->wake();
    // Still readable: connections remain in the backlog for the next round.
    EXPECT_TRUE(readable(guard.listener()));
    // A hundred callers that connect and say nothing.
    for (int rounds = 0; silent.size() < 140 || readable(guard.listener()); ++rounds) {
        // Bounds the loop so a listener that never drains fails the test instead of hanging it.
        ASSERT_LT(rounds, 10000) << "the listener never drained";
        // Connects until 140 connections have succeeded; a full backlog just skips this round's
        // connect.
        if (silent.size() < 140)
            if (auto s = connect_to(guard.listener()); s.get() >= 0) silent.push_back(std::move(s));
        // Each round lets the holder accept its next few connections.
        platform->wake();
    }
    // Drops any failed connects left in the list.
    std::erase_if(silent, [](const os::UniqueFd& s) { return s.get() < 0; });
    // The holder keeps a few of them, not one descriptor each.
    const std::size_t kept = open_descriptors() - before - silent.size();
    // The holder may keep fewer than a quarter as many descriptors as there are callers: for 140
    // callers, at most 34.
    EXPECT_LT(kept, silent.size() / 4) << kept << " kept for " << silent.size();

    // A later start is answered meanwhile: the first window on screen comes forward.
    std::atomic<bool> done = false;
    // Starts with a value no answer would give, so a thread that never assigned it shows in the
    // checks.
    os::FolderGuard::Call call{os::FolderGuard::Call::Kind::unreachable, "not called", {}};
    // The second start runs on its own thread, while this thread drives the loop.
    std::thread later([&] {
        // The folder is already claimed, so this claim finds the holder.
        auto second = os::FolderGuard::claim(dir.path().string());
        // Asks the holder to bring a window forward and waits up to 10 s of real time for the
        // answer.
        call = second.call_holder(os::bring_forward_request, std::chrono::milliseconds(10000));
        done = true;
    });
    // The test thread acts as the loop: poll waits up to 50 ms for the listener, then wake runs
    // the ready watches.
    while (!done) {
        pollfd p{guard.listener(), POLLIN, 0};
        ::poll(&p, 1, 50);
        // Wakes even when the poll timed out, so the holder's other watches also run.
        platform->wake();
    }
    // `call` is read only after the join, which orders it after the thread's write.
    later.join();
    // The answer names the window that was brought forward.
    EXPECT_EQ(call.line, "shown splash");
    // Splash was visible, so it was the one brought forward.
    EXPECT_EQ(splash.calls, std::vector<std::string>{"bring forward"});
    // The hidden main window received no call.
    EXPECT_EQ(main.calls, std::vector<std::string>{});

    // Once their time is up, the silent ones are closed.
    platform->fire_timers();
    // Counts silent connections that the holder has closed.
    std::size_t closed = 0;
    for (const auto& s : silent) {
        char c;
        // A closed peer makes the socket readable with recv() returning 0, meaning end of stream.
        if (readable(s.get()) && ::recv(s.get(), &c, 1, 0) == 0) ++closed;
    }
    // Every silent connection was closed by its timer.
    EXPECT_EQ(closed, silent.size());
    // (The timers fired include the look for the way in, whose worker opens its folder
    // for a moment.)
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Polls for up to 10 s of real time until the descriptors fall back to the baseline plus the
    // test's own client ends.
    while (open_descriptors() != before + silent.size() &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Nothing the holder opened for callers remains open.
    EXPECT_EQ(open_descriptors(), before + silent.size());
}

}  // namespace
}  // namespace dv::desktop
