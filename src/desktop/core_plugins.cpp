// The framework's own areas, behind the same plugin interface as the
// updater, opener and dialog plugins: application information, events,
// window creation and the window operations. No platform call here: they
// act through the Window and Platform interfaces.
#include "desktop/bridge.hpp"

#include <algorithm>
#include <cmath>

namespace dv::desktop {

namespace {

// Answers from the configured identity. The listener and bundle operations are accepted and
// answered null without doing anything.
class AppArea final : public Plugin {
  public:
    std::string_view area() const override { return "app"; }
    bool handle(PluginCall& call) override {
        const Identity& id = call.app.config().identity;
        auto& r = *call.reply;
        // Each text is JSON-quoted so the page receives a JSON string.
        if (call.op == "version")
            r.ok(json_quote(id.version));
        else if (call.op == "name")
            r.ok(json_quote(id.product_name));
        else if (call.op == "identifier")
            r.ok(json_quote(id.identifier));
        else if (call.op == "framework_version")
            r.ok(json_quote(call.app.internals().platform->engine_version()));
        else if (call.op == "bundle_type" || call.op == "register_listener" ||
                 call.op == "remove_listener")
            r.ok("null");
        else
            return false;
        return true;
    }
};

class EventArea final : public Plugin {
  public:
    std::string_view area() const override { return "event"; }
    bool handle(PluginCall& call) override {
        auto& impl = call.app.internals();
        Window& w = call.window;
        auto event = call.args.string("event");
        // An unknown operation returns false before the event name is checked, so the bridge
        // reports an unknown command, not a bad name.
        if (call.op != "listen" && call.op != "unlisten" && call.op != "emit" &&
            call.op != "emit_to")
            return false;
        // Known operations with a missing or invalid name are answered with an error, yet return
        // true because the operation exists.
        if (!event || !valid_event_name(*event))
            return call.reply->error("Nom d’événement invalide"), true;
        if (call.op == "listen" || call.op == "unlisten") {
            // The host sends a window's own notices only while its page listens.
            auto target = call.args.string("target");
            // Only a window's own resize and close-request notices, listened to for itself, change
            // a counter; other listens are answered null with nothing counted.
            if (target && *target == w.label &&
                (*event == resized_event || *event == close_requested_event)) {
                int& n = w.own_listeners[*event];
                // The counter never drops below zero: listen twice and unlisten once still leaves
                // it listening, and an extra unlisten does not cancel a later listen.
                n = std::max(0, n + (call.op == "listen" ? 1 : -1));
            }
        } else if (call.op == "emit") {
            impl.broadcast(*event, call.args.json("payload"), nullptr);
        } else {
            auto target = call.args.string("target");
            if (!target) return call.reply->error("Fenêtre destinataire manquante"), true;
            // The target only filters by label; a label with no window delivers nothing but is
            // still answered null.
            impl.broadcast(*event, call.args.json("payload"), &*target);
        }
        call.reply->ok("null");
        return true;
    }
};

// Reads the options, then creates the window; each failure is passed to the page as its error
// text.
class WebviewArea final : public Plugin {
  public:
    std::string_view area() const override { return "webview"; }
    bool handle(PluginCall& call) override {
        if (call.op != "create_webview_window") return false;
        auto o = call.args.object("options");
        if (!o) return call.reply->error("Options de fenêtre manquantes"), true;
        auto options = read_window_options(*o);
        if (!options) return call.reply->error(options.error()), true;
        auto made = call.app.create_window(*options);
        if (!made) return call.reply->error(made.error()), true;
        call.reply->ok("null");
        return true;
    }
};

// std::to_string prints the scale with six decimals, so 1 becomes 1.000000.
std::string monitor_json(const MonitorInfo& m) {
    return "{\"name\":" + (m.name ? json_quote(*m.name) : std::string("null")) +
           ",\"position\":{\"x\":" + std::to_string(m.x) + ",\"y\":" + std::to_string(m.y) +
           "},\"size\":{\"width\":" + std::to_string(m.width) +
           ",\"height\":" + std::to_string(m.height) +
           "},\"scaleFactor\":" + std::to_string(m.scale) + "}";
}

// The farthest a window goes, in physical pixels, as its size in the options.
constexpr std::int64_t farthest = 100000;

// Two whole numbers of a position or a size within [lowest, farthest].
bool read_pair(const Args& o, std::string_view a, std::string_view b, std::int64_t lowest,
               double& first, double& second) {
    auto x = o.number(a);
    auto y = o.number(b);
    // A missing or out-of-range value on either side fails the whole pair, and neither output is
    // written.
    auto wx = x ? whole_number(*x, lowest, farthest) : std::nullopt;
    auto wy = y ? whole_number(*y, lowest, farthest) : std::nullopt;
    if (!wx || !wy) return false;
    first = static_cast<double>(*wx);
    second = static_cast<double>(*wy);
    return true;
}

// The window area's operations, one small function each. Each answers the call
// itself: most at once, "show" once the window is on screen.

template <class T, class F>
std::string json_list(const std::vector<T>& items, F item_json) {
    // A comma goes before every item but the first, which is detected by the text holding more
    // than "[".
    std::string out = "[";
    for (const T& item : items) {
        if (out.size() > 1) out += ',';
        out += item_json(item);
    }
    return out + "]";
}

void available_monitors(PluginCall& call) {
    call.reply->ok(json_list(call.app.internals().platform->monitors(), monitor_json));
}

void primary_monitor(PluginCall& call) {
    auto m = call.app.internals().platform->primary_monitor();
    call.reply->ok(m ? monitor_json(*m) : "null");
}

void all_windows(PluginCall& call) {
    const auto quoted = [](const std::string& label) { return json_quote(label); };
    call.reply->ok(json_list(call.app.window_labels(), quoted));
}

void is_maximized(PluginCall& call, Window& target) {
    call.reply->ok(target.is_maximized() ? "true" : "false");
}

// The reply is held by value so it outlives this call and can be answered once the window is
// shown.
void show(PluginCall& call, Window& target) {
    // Answered once the window is on screen with its page drawn.
    target.show(&call.window, [reply = call.reply] { reply->ok("null"); });
}

// The operations that only act on the window, then answer null.
template <void (Window::*act)()>
void act_on(PluginCall& call, Window& target) {
    (target.*act)();
    call.reply->ok("null");
}

void close_window(PluginCall& call, Window& target) {
    // The page's own close handling runs first when it listens.
    call.app.internals().request_close(target);
    call.reply->ok("null");
}

void set_fullscreen(PluginCall& call, Window& target) {
    auto on = call.args.boolean("value");
    // A missing or non-boolean value is refused, and the window is left as it was.
    if (!on) return call.reply->error("Plein écran : valeur manquante");
    target.set_fullscreen(*on);
    call.reply->ok("null");
}

void set_position(PluginCall& call, Window& target) {
    auto v = call.args.object("value");
    double x = 0, y = 0;
    // A position may be negative down to −farthest, while a size below uses 1 as its lowest value.
    if (!v || !read_pair(*v, "x", "y", -farthest, x, y))
        return call.reply->error("Position manquante ou invalide");
    target.move_to(x, y);
    call.reply->ok("null");
}

void set_size(PluginCall& call, Window& target) {
    auto v = call.args.object("value");
    double width = 0, height = 0;
    if (!v || !read_pair(*v, "width", "height", 1, width, height))
        return call.reply->error("Taille manquante ou invalide");
    target.resize_to(width, height);
    call.reply->ok("null");
}

void start_dragging(PluginCall& call, Window& target) {
    // start_dragging returns false when no pointer press is under way to drag from.
    if (!target.start_dragging())
        return call.reply->error("Aucun appui du pointeur d’où déplacer la fenêtre");
    call.reply->ok("null");
}

// The operations on the screen and the set of windows.
struct ScreenOperation {
    std::string_view name;
    void (*run)(PluginCall& call);
};
// Both tables are searched by name in order, and the screen operations are tried first.
constexpr ScreenOperation screen_operations[] = {
    {"available_monitors", available_monitors},
    {"primary_monitor", primary_monitor},
    {"get_all_windows", all_windows},
};

// The operations on one window: the one named by "label", else the caller's.
struct WindowOperation {
    std::string_view name;
    void (*run)(PluginCall& call, Window& target);
};
constexpr WindowOperation window_operations[] = {
    {"maximize", act_on<&Window::maximize>},
    {"unmaximize", act_on<&Window::unmaximize>},
    {"is_maximized", is_maximized},
    {"minimize", act_on<&Window::minimize>},
    {"show", show},
    {"hide", act_on<&Window::hide>},
    {"set_focus", act_on<&Window::focus>},
    {"close", close_window},
    {"destroy", act_on<&Window::destroy>},
    {"set_fullscreen", set_fullscreen},
    {"set_position", set_position},
    {"set_size", set_size},
    {"start_dragging", start_dragging},
};

// The result points into the table itself and is null for a name the table lacks.
template <class Operation, std::size_t N>
const Operation* find_operation(const Operation (&table)[N], std::string_view name) {
    auto it = std::find_if(std::begin(table), std::end(table),
                           [&](const Operation& o) { return o.name == name; });
    return it == std::end(table) ? nullptr : it;
}

class WindowArea final : public Plugin {
  public:
    std::string_view area() const override { return "window"; }
    bool handle(PluginCall& call) override {
        if (const ScreenOperation* op = find_operation(screen_operations, call.op)) {
            op->run(call);
            return true;
        }
        const WindowOperation* op = find_operation(window_operations, call.op);
        if (!op) return false;
        // Without a label, the caller's own window is the target. An unknown label is answered
        // with an error but still returns true, since the operation exists.
        const std::string label = call.args.string("label").value_or(call.window.label);
        Window* target = call.app.find_window(label);
        if (!target)
            call.reply->error("Fenêtre « " + label + " » introuvable");
        else
            op->run(call, *target);
        return true;
    }
};

}  // namespace

// One instance of each of the four framework areas, each with a distinct area name.
std::vector<std::unique_ptr<Plugin>> core_plugins() {
    std::vector<std::unique_ptr<Plugin>> out;
    out.push_back(std::make_unique<AppArea>());
    out.push_back(std::make_unique<EventArea>());
    out.push_back(std::make_unique<WebviewArea>());
    out.push_back(std::make_unique<WindowArea>());
    return out;
}

// Only the label is required. Any other field that is absent or of the wrong type keeps its
// WindowOptions default.
std::expected<WindowOptions, std::string> read_window_options(const Args& o) {
    WindowOptions w;
    auto label = o.string("label");
    if (!label) return std::unexpected("Nom de fenêtre manquant");
    w.label = *label;
    if (auto v = o.string("url")) w.url = *v;
    if (auto v = o.string("title")) w.title = *v;
    auto flag = [&](std::string_view k, bool& field) {
        if (auto v = o.boolean(k)) field = *v;
    };
    flag("decorations", w.decorations);
    flag("transparent", w.transparent);
    flag("center", w.center);
    flag("resizable", w.resizable);
    flag("maximizable", w.maximizable);
    flag("minimizable", w.minimizable);
    flag("closable", w.closable);
    flag("visible", w.visible);
    flag("focus", w.focus);
    auto size = [&](std::string_view k) -> std::optional<int> {
        auto v = o.number(k);
        // Sizes must lie from 1 to 100000 and are rounded, so 799.6 gives 800. Out of range, width
        // and height keep their defaults, while the minimums are left empty.
        if (!v || *v < 1 || *v > 100000) return std::nullopt;
        return static_cast<int>(std::lround(*v));
    };
    if (auto v = size("width")) w.width = *v;
    if (auto v = size("height")) w.height = *v;
    w.min_width = size("minWidth");
    w.min_height = size("minHeight");
    // A colour text that does not parse fails the whole options and quotes the text in the error.
    if (auto v = o.string("backgroundColor")) {
        w.background = parse_hex_colour(*v);
        if (!w.background) return std::unexpected("Couleur de fond invalide : " + *v);
    }
    return w;
}

}  // namespace dv::desktop
