// Baseline of the hall benchmarks: a bare GTK + WebKit program with two windows
// showing a static page, one maximised and one full screen, as the main window
// and the hall display are.
//   (no argument)   both windows at once; prints "ready" once both pages are
//                   loaded, then runs until it is ended (hall_memory_bench.sh);
//   --automation    the first window alone, driven by WebKitWebDriver; its page
//                   opens the second one on demand with
//                   webkit.messageHandlers.bare.postMessage("open WxH"): a window
//                   of the same web process, on the monitor the hall display
//                   takes, full screen. Its page sets window.__drawn to the time
//                   of the frame after its first frame at W×H, the monitor's size
//                   (hall_open_bench.sh).
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

const char* page = R"HTML(<!doctype html><meta charset="utf-8"><title>bare</title>
<body style="margin:0;font-family:sans-serif;display:flex;align-items:center;justify-content:center;height:100vh">
<h1>Page statique</h1></body>)HTML";

// The second window's page: a card with a title, and the time of its drawing.
const char* second_page = R"HTML(<!doctype html><meta charset="utf-8"><title>bare</title>
<body style="margin:0;font-family:sans-serif;display:flex;align-items:center;justify-content:center;height:100vh;background:#f5f5f5">
<div style="background:#fff;border:2px solid #3c8a3e;border-radius:1rem;padding:3rem 4rem;text-align:center">
<p style="font-size:3rem;text-transform:uppercase;margin:0">Bienvenue</p>
<h1 style="font-size:4.5rem;margin:2rem 0 0">Page statique</h1></div>
<script>
(function () {
  var full = false;
  function frame() {
    var now = performance.timeOrigin + performance.now();
    if (full) { window.__drawn = now; return; }
    full = innerWidth + "x" + innerHeight === location.hash.slice(1);
    requestAnimationFrame(frame);
  }
  requestAnimationFrame(frame);
})();
</script></body>)HTML";

int loaded = 0;
WebKitWebView* first_view = nullptr;

// The hall display's monitor: the first whose top-left corner differs from the
// primary's, else the primary (the first of the list when none is primary).
GdkMonitor* hall_monitor() {
    GdkDisplay* display = gdk_display_get_default();
    int n = gdk_display_get_n_monitors(display);
    if (n == 0) return nullptr;
    GdkMonitor* primary = gdk_display_get_primary_monitor(display);
    if (!primary) primary = gdk_display_get_monitor(display, 0);
    GdkRectangle p;
    gdk_monitor_get_geometry(primary, &p);
    for (int i = 0; i < n; ++i) {
        GdkMonitor* m = gdk_display_get_monitor(display, i);
        GdkRectangle g;
        gdk_monitor_get_geometry(m, &g);
        if (g.x != p.x || g.y != p.y) return m;
    }
    return primary;
}

GtkWidget* open_window(bool fullscreen) {
    GtkWidget* win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWidget* view = webkit_web_view_new();
    gtk_container_add(GTK_CONTAINER(win), view);
    g_signal_connect(view, "load-changed",
                     G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent e, gpointer) {
                         if (e != WEBKIT_LOAD_FINISHED || ++loaded != 2) return;
                         std::printf("ready\n");
                         std::fflush(stdout);
                     }),
                     nullptr);
    webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), page, "https://bench.invalid/");
    if (fullscreen)
        gtk_window_fullscreen(GTK_WINDOW(win));
    else
        gtk_window_maximize(GTK_WINDOW(win));
    gtk_widget_show_all(win);
    return win;
}

void open_second_window(const char* size) {
    GdkMonitor* monitor = hall_monitor();
    if (!monitor) return;
    GdkRectangle g;
    gdk_monitor_get_geometry(monitor, &g);
    GtkWidget* win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_decorated(GTK_WINDOW(win), FALSE);
    auto* view =
        GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", first_view, nullptr));
    gtk_container_add(GTK_CONTAINER(win), view);
    std::string address = std::string("https://bench.invalid/#") + size;
    webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), second_page, address.c_str());
    gtk_window_move(GTK_WINDOW(win), g.x, g.y);
    gtk_window_set_default_size(GTK_WINDOW(win), g.width, g.height);
    gtk_window_fullscreen(GTK_WINDOW(win));
    gtk_widget_show_all(win);
}

int on_demand() {
    WebKitWebContext* context = webkit_web_context_new();
    webkit_web_context_set_automation_allowed(context, TRUE);
    g_signal_connect(context, "automation-started",
                     G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* session, gpointer) {
                         g_signal_connect(session, "create-web-view",
                                          G_CALLBACK(+[](WebKitAutomationSession*, gpointer) {
                                              return first_view;
                                          }),
                                          nullptr);
                     }),
                     nullptr);
    WebKitUserContentManager* ucm = webkit_user_content_manager_new();
    webkit_user_content_manager_register_script_message_handler_with_reply(ucm, "bare", nullptr);
    g_signal_connect(ucm, "script-message-with-reply-received::bare",
                     G_CALLBACK(+[](WebKitUserContentManager*, JSCValue* value,
                                    WebKitScriptMessageReply* reply, gpointer) -> gboolean {
                         if (jsc_value_is_string(value)) {
                             char* text = jsc_value_to_string(value);
                             if (std::strncmp(text, "open ", 5) == 0) open_second_window(text + 5);
                             g_free(text);
                         }
                         JSCValue* answer = jsc_value_new_null(jsc_value_get_context(value));
                         webkit_script_message_reply_return_value(reply, answer);
                         g_object_unref(answer);
                         return TRUE;
                     }),
                     nullptr);
    GtkWidget* win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    first_view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                              "user-content-manager", ucm,
                                              "is-controlled-by-automation", TRUE, nullptr));
    gtk_container_add(GTK_CONTAINER(win), GTK_WIDGET(first_view));
    g_signal_connect(win, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    webkit_web_view_load_html(first_view, page, "https://bench.invalid/");
    gtk_window_maximize(GTK_WINDOW(win));
    gtk_widget_show_all(win);
    gtk_main();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (!gtk_init_check(nullptr, nullptr)) {
        std::fprintf(stderr, "no display\n");
        return 1;
    }
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--automation") == 0) return on_demand();
    open_window(false);
    open_window(true);
    gtk_main();
    return 0;
}
