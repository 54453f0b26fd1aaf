// The application and its builder: the windows it starts with, the setup
// hook, the event loop and the process's exit, free of any platform call.
#include "desktop/app.hpp"

#include "desktop/bridge.hpp"
#include "desktop/page_scripts.hpp"
#include "desktop/platform.hpp"
#include "desktop/protocol.hpp"

#include <cstdio>
#include <cstdlib>

namespace dv::desktop {

// Each setter returns the builder for chaining; setup and commands replace any earlier hook rather
// than adding to it.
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
    // Uses the default platform maker; the other overload takes any maker with the same signature.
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
        // One null plugin fails the whole build, and the partly built App is dropped with it.
        if (!p) return std::unexpected("null plugin");
        impl->plugins.push_back(std::move(p));
    }
    // The framework's own areas come after the plugins, as their own plugins.
    for (auto& p : core_plugins()) impl->plugins.push_back(std::move(p));
    // The platform is made last and receives an impl that already holds the plugins, the setup
    // hook and the command handler.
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
    // std::_Exit skips destructors and atexit handlers, so presence is reset and stdout and stderr
    // are flushed by hand first.
    impl_->presence.reset();  // the way in for later starts goes with the process
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(code);
}

void App::run() {
    for (const ConfiguredWindow& w : config_.windows) {
        // Windows marked not to be created are skipped; the first window that fails prints its
        // error and ends the process with code 101.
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
    if (impl_->setup && !guarded("préparation", [&] { impl_->setup(*this); })) exit_now(101);
    // If setup left no window open, the process exits with 0 without entering the loop.
    if (impl_->windows.empty()) exit_now(0);
    impl_->started_loop = true;
    impl_->platform->run_loop();
    // run never returns: the process ends with 0 once the platform loop returns.
    exit_now(0);
}

std::expected<Window*, std::string> App::create_window(const WindowOptions& o) {
    // The label is checked before duplicates and the page address; the first failing check gives
    // the error text.
    if (!valid_event_name(o.label))
        return std::unexpected("Nom de fenêtre invalide : « " + o.label + " »");
    if (find_window(o.label)) return std::unexpected("Une fenêtre « " + o.label + " » existe déjà");
    auto address = resolve_page_address(o.url);
    if (!address) return std::unexpected("Adresse de fenêtre hors de l’application : " + o.url);
    // The transport script keyed to this window comes first, then each plugin's page scripts in
    // plugin order, each wrapped by local_only_script.
    std::vector<std::string> scripts{transport_script(impl_->key, o.label)};
    for (auto& p : impl_->plugins)
        for (const std::string& s : p->page_scripts()) scripts.push_back(local_only_script(s));
    auto made = impl_->platform->create_window(o, *address, scripts);
    if (!made) return std::unexpected(made.error());
    impl_->windows.push_back(std::move(*made));
    // Windows are held through unique_ptr, so the returned pointer stays valid while the vector
    // grows.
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

}  // namespace dv::desktop
