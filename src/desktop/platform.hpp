// The one interface between the bridge and the platform's windows. The
// bridge (app.cpp, bridge.cpp, core_plugins.cpp) holds the rules: who may call
// what, the wire form, events, the window registry. The platform layer
// (gtk_*.cpp) draws windows and web views and reports what happens to them;
// the dialog and opener plugins call GTK too. Another platform host replaces
// those files only.
#pragma once

#include "desktop/app.hpp"
#include "desktop/guard.hpp"
#include "desktop/window_options.hpp"

#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dv::desktop {

inline constexpr std::string_view resized_event = "window:resized";
inline constexpr std::string_view close_requested_event = "window:close-requested";

// A window with its web view. Sizes and positions are physical pixels.
class Window {
  public:
    explicit Window(WindowOptions o) : label(o.label), options(std::move(o)) {}
    virtual ~Window() = default;
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    const std::string label;
    const WindowOptions options;

    // Listeners the page holds on its own window's notices (bridge state).
    std::map<std::string, int, std::less<>> own_listeners;
    bool listens(std::string_view event) const;
    // Runs the page's event dispatcher; payload_json is valid JSON text.
    void deliver(std::string_view event, std::string_view payload_json, const std::string* target);

    virtual bool page_is_local() const = 0;
    virtual void run_script(const std::string& source) = 0;
    virtual void maximize() = 0;
    virtual void unmaximize() = 0;
    virtual bool is_maximized() const = 0;
    virtual void minimize() = 0;
    // Calls shown once the window is on screen with its page drawn (or at
    // once when it already was). asked_by (the window whose page asked, or
    // null) stays in front of it until then.
    virtual void show(Window* asked_by, std::function<void()> shown) = 0;
    virtual void hide() = 0;
    virtual void focus() = 0;
    virtual bool is_visible() const = 0;
    // Restored when minimised, raised and focused, at a later start's call
    // (which came from another process: no user time of this one applies).
    virtual void bring_forward() = 0;
    virtual void destroy() = 0;
    virtual void set_fullscreen(bool on) = 0;
    virtual void move_to(double x, double y) = 0;
    virtual void resize_to(double width, double height) = 0;
    virtual bool start_dragging() = 0;  // false: no pointer press to drag from
};

struct MonitorInfo {
    std::optional<std::string> name;
    int x = 0, y = 0, width = 0, height = 0;  // physical
    int scale = 1;
};

// What the platform's windows report to the bridge, on the main thread.
class WindowEvents {
  public:
    virtual ~WindowEvents() = default;
    // One message posted by a page (key, id, cmd, args).
    virtual void message(Window& w, const Args& message, std::shared_ptr<Reply> reply) = 0;
    // The system or the page asks the window to close; true: the page's own
    // handling runs and destroys the window, false: destroy it now.
    virtual bool close_requested(Window& w) = 0;
    virtual void resized(Window& w, int width, int height) = 0;
    // The window is destroyed: nothing calls into it after this.
    virtual void gone(Window& w) = 0;
    // The first open window (the one an automation session drives), or null.
    virtual Window* first_window() = 0;
};

class Platform {
  public:
    virtual ~Platform() = default;
    // address: a page address of the app origin; scripts: run at document
    // start of every page of the app origin, in this order.
    virtual std::expected<std::unique_ptr<Window>, std::string> create_window(
        const WindowOptions& options, const std::string& address,
        const std::vector<std::string>& scripts) = 0;
    virtual std::vector<MonitorInfo> monitors() const = 0;
    virtual std::optional<MonitorInfo> primary_monitor() const = 0;
    virtual std::string engine_version() const = 0;
    virtual void run_loop() = 0;  // returns after quit_loop
    virtual void quit_loop() = 0;
    // The loop's calls below run through guarded, whatever the platform: what one
    // throws is reported, and the loop goes on.
    // Runs fn from the loop later, once the current signal has returned.
    void later(std::function<void()> fn) { defer(guard("appel différé", std::move(fn))); }
    // Calls `ready` from the loop whenever fd can be read (or has hung up), once
    // the loop has nothing else to do, until stop_watch; the id is never 0.
    unsigned watch_readable(int fd, std::function<void()> ready) {
        return watch(fd, guard("descripteur surveillé", std::move(ready)));
    }
    // Calls fn once from the loop after `ms`, unless stop_watch comes first;
    // the id is never 0.
    unsigned after(unsigned ms, std::function<void()> fn) {
        return start_timer(ms, guard("minuterie", std::move(fn)));
    }
    // Ends a watch or a timer; 0 and a timer that has run are no-ops.
    virtual void stop_watch(unsigned id) = 0;

  protected:
    // What later, watch_readable and after ask of the platform, with fn guarded.
    virtual void defer(std::function<void()> fn) = 0;
    virtual unsigned watch(int fd, std::function<void()> ready) = 0;
    virtual unsigned start_timer(unsigned ms, std::function<void()> fn) = 0;

  private:
    static std::function<void()> guard(std::string_view where, std::function<void()> fn) {
        return [where, fn = std::move(fn)] { guarded(where, fn); };
    }
};

// The platform of this build: GTK 3 + WebKitGTK.
std::expected<std::unique_ptr<Platform>, std::string> make_platform(const AppConfig& config,
                                                                    RunOptions options,
                                                                    WindowEvents& events);

// The number a page gave its call: 0 when it gave none, none when it is no whole
// number from 0 to max_page_integer.
std::optional<std::int64_t> call_id(const Args& message);

// The options a page gives to create a window; sizes in logical pixels.
std::expected<WindowOptions, std::string> read_window_options(const Args& options);

}  // namespace dv::desktop
