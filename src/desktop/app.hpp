// The desktop application: the event loop on the main thread, the windows
// with their web views, the page bridge, the plugins and the state registry.
// Every GTK and WebKit call of the program stays behind this layer (and,
// inside it, behind platform.hpp).
#pragma once

#include "calls/completion.hpp"
#include "desktop/app_config.hpp"

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

namespace dv::os {
class FolderGuard;
}

namespace dv::desktop {

class App;
class Window;
class Platform;
class WindowEvents;

// The answer to one page call; may be given from any thread, once.
class Reply {
  public:
    virtual ~Reply() = default;
    virtual void ok(std::string value_json) = 0;          // compact JSON ("null" for none)
    virtual void error(std::string text) = 0;             // the page's promise is rejected with it
    virtual void error_json(std::string value_json) = 0;  // same, with a ready JSON value
};

// Arguments of a framework operation, read on the main thread.
class Args {
  public:
    virtual ~Args() = default;
    virtual bool has(std::string_view key) const = 0;  // present and neither null nor undefined
    virtual std::optional<std::string> string(std::string_view key) const = 0;
    virtual std::optional<double> number(std::string_view key) const = 0;
    virtual std::optional<bool> boolean(std::string_view key) const = 0;
    virtual std::unique_ptr<Args> object(std::string_view key) const = 0;  // null when absent
    virtual std::vector<std::unique_ptr<Args>> array(std::string_view key) const = 0;
    virtual std::vector<std::string> strings(std::string_view key) const = 0;
    virtual std::string json(std::string_view key) const = 0;  // "null" when absent
};

struct PluginCall {
    App& app;
    Window& window;       // the calling page's window
    std::string_view op;  // the part after "plugin:<area>|"
    const Args& args;
    std::shared_ptr<Reply> reply;
};

class Plugin {
  public:
    virtual ~Plugin() = default;
    virtual std::string_view area() const = 0;  // "dialog", "opener", "updater"
    virtual std::vector<std::string> page_scripts() const { return {}; }
    // Answers through call.reply; false: no such operation.
    virtual bool handle(PluginCall& call) = 0;
};

std::unique_ptr<Plugin> make_updater_plugin();
std::unique_ptr<Plugin> make_opener_plugin(bool link_clicks);
std::unique_ptr<Plugin> make_dialog_plugin();

// Runs on the main thread before the loop serves anything; a failure ends the program.
using SetupHook = std::function<void(App&)>;
// The end of a program command (calls/completion.hpp).
using dv::Completion;
// Program commands, called on the main thread: false for a name the handler does not know
// (the bridge refuses the call then, and done is never called).
using CommandHandler =
    std::function<bool(App&, std::string_view name, std::string args_json, Completion done)>;

struct RunOptions {
    bool automation = false;  // let WebKitWebDriver drive the program
};

// Makes the platform that draws the windows and reports on them: GTK + WebKit
// in the program (make_platform), a stand-in where the bridge is tested alone.
using PlatformMaker = std::function<std::expected<std::unique_ptr<Platform>, std::string>(
    const AppConfig& config, RunOptions options, WindowEvents& events)>;

class AppBuilder {
  public:
    AppBuilder& plugin(std::unique_ptr<Plugin> plugin);
    AppBuilder& setup(SetupHook hook);
    // Where the pages' program commands go (every name that is not "plugin:…").
    AppBuilder& commands(CommandHandler handler);
    std::expected<std::unique_ptr<App>, std::string> build(AppConfig config, RunOptions options);
    std::expected<std::unique_ptr<App>, std::string> build(AppConfig config, RunOptions options,
                                                           const PlatformMaker& make_platform);

  private:
    std::vector<std::unique_ptr<Plugin>> plugins_;
    SetupHook setup_;
    CommandHandler handler_;
};

class App {
  public:
    ~App();

    // Creates the configured windows, runs the setup hook, then the event
    // loop; ends the process: 0 when the last window has gone, 101 when the
    // setup hook throws. A callback of the loop that throws ends nothing: the
    // fault is reported on the error output (guard.hpp).
    [[noreturn]] void run();

    // The state registry: one value per type.
    template <class T>
    void register_state(std::shared_ptr<T> value) {
        states_[std::type_index(typeid(T))] = std::move(value);
    }
    template <class T>
    std::shared_ptr<T> state() const {
        auto it = states_.find(std::type_index(typeid(T)));
        return it == states_.end() ? nullptr : std::static_pointer_cast<T>(it->second);
    }

    // Broadcast to every page of the app origin; callable from any thread.
    void emit(std::string_view event, std::string_view payload_json);

    const AppConfig& config() const { return config_; }
    bool automation() const { return options_.automation; }

    // Runs fn on the main thread: at once from the running loop, else queued.
    static void on_main(std::function<void()> fn);

    // Ends the process with this code from the main thread (the updater's exit).
    [[noreturn]] void exit_now(int code);

    // Another start of the program calls on the way in of `guard`, which holds
    // the data folder (os/single_copy.hpp, where the words of the call are;
    // nothing is done when it does not hold it). Its request brings the first
    // window of `labels` that is on screen to the front (Window::bring_forward)
    // and is answered with the window's label, or that none was shown. Each
    // wake-up of the loop takes a few callers and reads a bounded amount; a
    // caller that sends nothing is dropped after a while. The way in is made
    // again when it has gone, and removed with the lock file's host at
    // exit_now. Main thread, before run(): calls wait in the socket's backlog
    // until the loop runs.
    void bring_forward_on_call(std::shared_ptr<os::FolderGuard> guard,
                               std::vector<std::string> labels);

    // Windows (main thread only).
    std::expected<Window*, std::string> create_window(const WindowOptions& options);
    Window* find_window(std::string_view label) const;
    std::vector<std::string> window_labels() const;

    struct Impl;
    Impl& internals() { return *impl_; }  // for the desktop layer itself

  private:
    friend class AppBuilder;
    App() = default;

    AppConfig config_;
    RunOptions options_;
    std::unordered_map<std::type_index, std::shared_ptr<void>> states_;
    std::unique_ptr<Impl> impl_;
};

}  // namespace dv::desktop
