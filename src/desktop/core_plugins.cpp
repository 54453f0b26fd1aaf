// The framework's own areas, behind the same plugin interface as the
// updater, opener and dialog plugins: application information, events,
// window creation and the window operations. No platform call here: they
// act through the Window and Platform interfaces.
#include "desktop/bridge.hpp"

#include <algorithm>
#include <cmath>

namespace dv::desktop {

namespace {

class AppArea final : public Plugin {
public:
    std::string_view area() const override { return "app"; }
    bool handle(PluginCall& call) override {
        const Identity& id = call.app.config().identity;
        auto& r = *call.reply;
        if (call.op == "version") r.ok(json_quote(id.version));
        else if (call.op == "name") r.ok(json_quote(id.product_name));
        else if (call.op == "identifier") r.ok(json_quote(id.identifier));
        else if (call.op == "framework_version") r.ok(json_quote(call.app.internals().platform->engine_version()));
        else if (call.op == "bundle_type" || call.op == "register_listener" || call.op == "remove_listener") r.ok("null");
        else return false;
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
        if (call.op != "listen" && call.op != "unlisten" && call.op != "emit" && call.op != "emit_to") return false;
        if (!event || !valid_event_name(*event)) return call.reply->error("Nom d’événement invalide"), true;
        if (call.op == "listen" || call.op == "unlisten") {
            // The host sends a window's own notices only while its page listens.
            auto target = call.args.string("target");
            if (target && *target == w.label && (*event == resized_event || *event == close_requested_event)) {
                int& n = w.own_listeners[*event];
                n = std::max(0, n + (call.op == "listen" ? 1 : -1));
            }
        } else if (call.op == "emit") {
            impl.broadcast(*event, call.args.json("payload"), nullptr);
        } else {
            auto target = call.args.string("target");
            if (!target) return call.reply->error("Fenêtre destinataire manquante"), true;
            impl.broadcast(*event, call.args.json("payload"), &*target);
        }
        call.reply->ok("null");
        return true;
    }
};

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

std::string monitor_json(const MonitorInfo& m) {
    return "{\"name\":" + (m.name ? json_quote(*m.name) : std::string("null")) + ",\"position\":{\"x\":" +
           std::to_string(m.x) + ",\"y\":" + std::to_string(m.y) + "},\"size\":{\"width\":" +
           std::to_string(m.width) + ",\"height\":" + std::to_string(m.height) +
           "},\"scaleFactor\":" + std::to_string(m.scale) + "}";
}

bool read_pair(const Args& o, std::string_view a, std::string_view b, double& first, double& second) {
    auto x = o.number(a);
    auto y = o.number(b);
    if (!x || !y) return false;
    first = *x;
    second = *y;
    return true;
}

class WindowArea final : public Plugin {
public:
    std::string_view area() const override { return "window"; }
    bool handle(PluginCall& call) override {
        Platform& platform = *call.app.internals().platform;
        auto& reply = call.reply;
        std::string_view op = call.op;
        if (op == "available_monitors") {
            std::string out = "[";
            for (const MonitorInfo& m : platform.monitors()) {
                if (out.size() > 1) out += ',';
                out += monitor_json(m);
            }
            return reply->ok(out + "]"), true;
        }
        if (op == "primary_monitor") {
            auto m = platform.primary_monitor();
            return reply->ok(m ? monitor_json(*m) : "null"), true;
        }
        if (op == "get_all_windows") {
            std::string out = "[";
            for (const std::string& l : call.app.window_labels()) {
                if (out.size() > 1) out += ',';
                out += json_quote(l);
            }
            return reply->ok(out + "]"), true;
        }
        static constexpr std::string_view ops[] = {"maximize", "unmaximize", "is_maximized", "minimize",
                                                   "show", "hide", "set_focus", "close", "destroy",
                                                   "set_fullscreen", "set_position", "set_size",
                                                   "start_dragging"};
        if (std::find(std::begin(ops), std::end(ops), op) == std::end(ops)) return false;

        const std::string label = call.args.string("label").value_or(call.window.label);
        Window* target = call.app.find_window(label);
        if (!target) return reply->error("Fenêtre « " + label + " » introuvable"), true;
        if (op == "is_maximized") return reply->ok(target->is_maximized() ? "true" : "false"), true;
        if (op == "show") {
            // Answered once the window is on screen with its page drawn.
            target->show(&call.window, [reply] { reply->ok("null"); });
            return true;
        }
        if (op == "maximize") target->maximize();
        else if (op == "unmaximize") target->unmaximize();
        else if (op == "minimize") target->minimize();
        else if (op == "hide") target->hide();
        else if (op == "set_focus") target->focus();
        else if (op == "close") call.app.internals().request_close(*target);
        else if (op == "destroy") target->destroy();
        else if (op == "set_fullscreen") {
            auto v = call.args.boolean("value");
            if (!v) return reply->error("Plein écran : valeur manquante"), true;
            target->set_fullscreen(*v);
        } else if (op == "set_position") {
            auto v = call.args.object("value");
            double x = 0, y = 0;
            if (!v || !read_pair(*v, "x", "y", x, y)) return reply->error("Position manquante"), true;
            target->move_to(x, y);
        } else if (op == "set_size") {
            auto v = call.args.object("value");
            double width = 0, height = 0;
            if (!v || !read_pair(*v, "width", "height", width, height) || width < 1 || height < 1)
                return reply->error("Taille manquante ou invalide"), true;
            target->resize_to(width, height);
        } else if (!target->start_dragging()) {
            return reply->error("Aucun appui du pointeur d’où déplacer la fenêtre"), true;
        }
        reply->ok("null");
        return true;
    }
};

}  // namespace

std::vector<std::unique_ptr<Plugin>> core_plugins() {
    std::vector<std::unique_ptr<Plugin>> out;
    out.push_back(std::make_unique<AppArea>());
    out.push_back(std::make_unique<EventArea>());
    out.push_back(std::make_unique<WebviewArea>());
    out.push_back(std::make_unique<WindowArea>());
    return out;
}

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
        if (!v || *v < 1 || *v > 100000) return std::nullopt;
        return static_cast<int>(std::lround(*v));
    };
    if (auto v = size("width")) w.width = *v;
    if (auto v = size("height")) w.height = *v;
    w.min_width = size("minWidth");
    w.min_height = size("minHeight");
    if (auto v = o.string("backgroundColor")) {
        w.background = parse_hex_colour(*v);
        if (!w.background) return std::unexpected("Couleur de fond invalide : " + *v);
    }
    return w;
}

}  // namespace dv::desktop
