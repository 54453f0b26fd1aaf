// Inside the desktop layer: a window with its web view, and the shared state
// of the application. GTK and WebKit types appear only here and in the .cpp
// files of this folder.
#pragma once

#include "desktop/app.hpp"
#include "desktop/window_options.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <map>
#include <string>

namespace dv::desktop {

class Window {
public:
    std::string label;
    WindowOptions options;
    GtkWindow* gtk = nullptr;
    WebKitWebView* view = nullptr;
    WebKitUserContentManager* content = nullptr;
    App* app = nullptr;
    bool destroyed = false;

    // Listeners the page holds on its own window's notifications.
    std::map<std::string, int, std::less<>> own_listeners;

    // The last pointer press in the page: a drag starts from it.
    struct Press {
        guint button = 0;
        gint x_root = 0, y_root = 0;
        guint32 time = 0;
        bool valid = false;
    } last_press;

    int last_width = 0, last_height = 0;  // physical, for resize notices

    // A fixed size is held by min = max size hints on a GTK-resizable
    // window: GTK's own fixed mode sizes the window to the web view's natural
    // size, which follows its contents, so such a window could never shrink.
    int fixed_width = 0, fixed_height = 0;  // logical
    bool fullscreen = false;                 // no size hints while full screen
    void apply_size_hints() const;

    bool page_is_local() const;
    bool listens(std::string_view event) const;
    // Runs the page's event dispatcher; payload_json is valid JSON text.
    void deliver(std::string_view event, std::string_view payload_json,
                 const std::string* target) const;
    // The window's scale factor (physical pixels per logical one).
    int scale() const;
};

inline constexpr std::string_view resized_event = "window:resized";
inline constexpr std::string_view close_requested_event = "window:close-requested";

// Reads a JSON object given as a JavaScript value (the message's "args").
std::unique_ptr<Args> wrap_js_args(JSCValue* value);

// The options a page gives to create a window; sizes in logical pixels.
std::expected<WindowOptions, std::string> read_window_options(const Args& options);

}  // namespace dv::desktop
