// Inside the desktop layer: the bridge's shared state, seen by the bridge, the
// application (app.cpp) and the framework's own areas (core_plugins.cpp).
#pragma once

#include "desktop/app.hpp"
#include "desktop/guard.hpp"
#include "desktop/platform.hpp"
#include "desktop/protocol.hpp"

#include <memory>
#include <string>
#include <vector>

namespace dv::desktop {

struct App::Impl final : WindowEvents {
    App* app = nullptr;
    std::unique_ptr<Platform> platform;
    std::vector<std::unique_ptr<Plugin>> plugins;
    SetupHook setup;
    CommandHandler handler;
    std::unique_ptr<Args> no_args;
    std::string key = make_run_key();
    std::vector<std::unique_ptr<Window>> windows;  // open, oldest first
    std::vector<std::unique_ptr<Window>> closing;  // destroyed, freed from the loop
    bool started_loop = false;
    std::shared_ptr<void> presence;  // the answering side for later starts (presence.cpp)

    // Broadcast from any thread.
    void emit(std::string_view event, std::string_view payload_json);
    // WindowEvents
    void message(Window& w, const Args& message, std::shared_ptr<Reply> reply) override;
    bool close_requested(Window& w) override;
    void resized(Window& w, int width, int height) override;
    void gone(Window& w) override;
    Window* first_window() override;

    void broadcast(const std::string& event, const std::string& payload, const std::string* target);
    void on_message(Window& w, const Args& message, std::shared_ptr<Reply> reply);
    void framework_call(Window& w, std::string_view cmd, const Args& args,
                        std::shared_ptr<Reply> reply);
    // The page's close handling when it listens, else destroy now.
    void request_close(Window& w);
};

// The framework's own areas: "app", "event", "webview" and "window".
std::vector<std::unique_ptr<Plugin>> core_plugins();

// Arguments with no key (the platform layer makes them).
std::unique_ptr<Args> empty_args();

}  // namespace dv::desktop
