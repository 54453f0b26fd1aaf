// The bridge rules, free of any platform call: the application and its
// builder, the window registry, the page messages (run key, program
// commands, framework operations and their permissions) and the events.
#include "desktop/app.hpp"

#include "desktop/bridge.hpp"
#include "desktop/page_scripts.hpp"
#include "desktop/platform.hpp"
#include "desktop/protocol.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace dv::desktop {

bool Window::listens(std::string_view event) const {
    auto it = own_listeners.find(event);
    return it != own_listeners.end() && it->second > 0;
}

void Window::deliver(std::string_view event, std::string_view payload_json,
                     const std::string* target) {
    run_script("window.__DV_DELIVER__&&window.__DV_DELIVER__(" + json_quote(event) + "," +
               json_quote(payload_json) + "," + (target ? json_quote(*target) : "null") + ")");
}

namespace {

template <class F>
void guarded(App::Impl& impl, F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        impl.raise_fault(e.what());
    } catch (...) {
        impl.raise_fault("unknown fault");
    }
}

}  // namespace

void App::Impl::emit(std::string_view event, std::string_view payload_json) {
    std::string e(event), p(payload_json.empty() ? "null" : payload_json);
    App::on_main([this, e = std::move(e), p = std::move(p)] { broadcast(e, p, nullptr); });
}

void App::Impl::broadcast(const std::string& event, const std::string& payload,
                          const std::string* target) {
    for (auto& w : windows) {
        if (!w->page_is_local()) continue;
        if (target && w->label != *target) continue;
        w->deliver(event, payload, target);
    }
}

void App::Impl::raise_fault(const std::string& what) {
    if (fault.empty()) fault = what;
    exit_code = 101;
    if (started_loop) platform->quit_loop();
}

void App::Impl::gone(Window& w) {
    auto it =
        std::find_if(windows.begin(), windows.end(), [&](const auto& p) { return p.get() == &w; });
    if (it == windows.end()) return;
    // Freed from the loop, once the signal that destroyed it (and whatever
    // bridge call asked for that) has returned.
    closing.push_back(std::move(*it));
    windows.erase(it);
    platform->later([this, gone = &w] {
        std::erase_if(closing, [&](const auto& p) { return p.get() == gone; });
    });
    if (windows.empty() && started_loop) platform->quit_loop();
}

Window* App::Impl::first_window() {
    return windows.empty() ? nullptr : windows.front().get();
}

bool App::Impl::close_requested(Window& w) {
    if (!w.listens(close_requested_event) || !w.page_is_local()) return false;
    w.deliver(close_requested_event, "null", &w.label);
    return true;  // the page destroys the window once its handler has run
}

void App::Impl::request_close(Window& w) {
    if (!close_requested(w)) w.destroy();
}

void App::Impl::resized(Window& w, int width, int height) {
    if (!w.listens(resized_event)) return;
    std::string payload =
        "{\"width\":" + std::to_string(width) + ",\"height\":" + std::to_string(height) + "}";
    w.deliver(resized_event, payload, &w.label);
}

void App::Impl::message(Window& w, const Args& message, std::shared_ptr<Reply> reply) {
    guarded(*this, [&] { on_message(w, message, std::move(reply)); });
}

void App::Impl::on_message(Window& w, const Args& message, std::shared_ptr<Reply> reply) {
    auto given_key = message.string("key");
    if (!w.page_is_local() || !given_key || !key_matches(key, *given_key))
        return reply->error("Appel refusé : page non reconnue");
    auto cmd = message.string("cmd");
    if (!cmd || cmd->empty()) return reply->error("Appel sans nom de commande");
    if (is_framework_operation(*cmd)) {
        auto args = message.object("args");
        return framework_call(w, *cmd, args ? *args : *no_args, std::move(reply));
    }
    std::string args_json = message.json("args");
    if (args_json == "null") args_json = "{}";
    if (!handler) return reply->error(unknown_command_text(*cmd));
    bool routed =
        handler(*app, *cmd, std::move(args_json), [reply](bool ok, std::string answer_json) {
            if (ok)
                reply->ok(std::move(answer_json));
            else
                reply->error_json(std::move(answer_json));
        });
    if (!routed) reply->error(unknown_command_text(*cmd));
}

void App::Impl::framework_call(Window& w, std::string_view cmd, const Args& args,
                               std::shared_ptr<Reply> reply) {
    if (auto refused =
            check_operation(app->config().permissions, cmd, {w.label, w.page_is_local()}))
        return reply->error(*refused);
    std::string_view rest = cmd.substr(std::string_view("plugin:").size());
    auto bar = rest.find('|');
    if (bar == std::string_view::npos) return reply->error(unknown_command_text(cmd));
    std::string_view area = rest.substr(0, bar), op = rest.substr(bar + 1);
    for (auto& p : plugins) {
        if (p->area() != area) continue;
        PluginCall call{*app, w, op, args, reply};
        if (!p->handle(call)) reply->error(unknown_command_text(cmd));
        return;
    }
    reply->error(unknown_command_text(cmd));
}

// ---------------------------------------------------------------------------

AppBuilder& AppBuilder::plugin(std::unique_ptr<Plugin> plugin) {
    plugins_.push_back(std::move(plugin));
    return *this;
}
AppBuilder& AppBuilder::setup(SetupHook hook) {
    setup_ = std::move(hook);
    return *this;
}
AppBuilder& AppBuilder::commands(CommandHandler handler) {
    handler_ = std::move(handler);
    return *this;
}

std::expected<std::unique_ptr<App>, std::string> AppBuilder::build(AppConfig config,
                                                                   RunOptions options) {
    return build(std::move(config), options, make_platform);
}

std::expected<std::unique_ptr<App>, std::string> AppBuilder::build(
    AppConfig config, RunOptions options, const PlatformMaker& make_platform) {
    std::unique_ptr<App> app(new App());
    app->config_ = std::move(config);
    app->options_ = options;
    app->impl_ = std::make_unique<App::Impl>();
    App::Impl* impl = app->impl_.get();
    impl->app = app.get();
    impl->setup = std::move(setup_);
    impl->handler = std::move(handler_);
    impl->no_args = empty_args();
    for (auto& p : plugins_) {
        if (!p) return std::unexpected("null plugin");
        impl->plugins.push_back(std::move(p));
    }
    // The framework's own areas come after the plugins, as their own plugins.
    for (auto& p : core_plugins()) impl->plugins.push_back(std::move(p));
    auto platform = make_platform(app->config_, options, *impl);
    if (!platform) return std::unexpected(platform.error());
    impl->platform = std::move(*platform);
    return app;
}

App::~App() = default;

void App::emit(std::string_view event, std::string_view payload_json) {
    impl_->emit(event, payload_json);
}

void App::exit_now(int code) {
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(code);
}

void App::run() {
    for (const ConfiguredWindow& w : config_.windows) {
        if (!w.create) continue;
        auto made = create_window(w.options);
        if (!made) {
            std::fprintf(stderr, "Échec de la préparation de l’application: %s\n",
                         made.error().c_str());
            exit_now(101);
        }
    }
    // The setup hook holds the main thread: no page is served and no command
    // routed before it has finished.
    if (impl_->setup) {
        guarded(*impl_, [&] { impl_->setup(*this); });
        if (impl_->exit_code != 0) {
            std::fprintf(stderr, "%s\n", impl_->fault.c_str());
            exit_now(impl_->exit_code);
        }
    }
    if (impl_->windows.empty()) exit_now(0);
    impl_->started_loop = true;
    impl_->platform->run_loop();
    if (impl_->exit_code != 0 && !impl_->fault.empty())
        std::fprintf(stderr, "%s\n", impl_->fault.c_str());
    exit_now(impl_->exit_code);
}

std::expected<Window*, std::string> App::create_window(const WindowOptions& o) {
    if (!valid_event_name(o.label))
        return std::unexpected("Nom de fenêtre invalide : « " + o.label + " »");
    if (find_window(o.label)) return std::unexpected("Une fenêtre « " + o.label + " » existe déjà");
    auto address = resolve_page_address(o.url);
    if (!address) return std::unexpected("Adresse de fenêtre hors de l’application : " + o.url);
    std::vector<std::string> scripts{transport_script(impl_->key, o.label)};
    for (auto& p : impl_->plugins)
        for (const std::string& s : p->page_scripts()) scripts.push_back(local_only_script(s));
    auto made = impl_->platform->create_window(o, *address, scripts);
    if (!made) return std::unexpected(made.error());
    impl_->windows.push_back(std::move(*made));
    return impl_->windows.back().get();
}

Window* App::find_window(std::string_view label) const {
    for (auto& w : impl_->windows)
        if (w->label == label) return w.get();
    return nullptr;
}

std::vector<std::string> App::window_labels() const {
    std::vector<std::string> out;
    for (auto& w : impl_->windows) out.push_back(w->label);
    return out;
}

std::size_t App::live_window_objects() const {
    return impl_->windows.size() + impl_->closing.size();
}

}  // namespace dv::desktop
