// Baseline for the memory benchmark: a bare GTK + WebKit program with two
// windows showing a static page, one maximised and one full screen, as the main
// window and the hall display are. Prints "ready" once both pages are loaded,
// then runs until it is ended.
// Run under a display: bench/hall_memory_bench.sh starts it.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>

namespace {

const char* page = R"HTML(<!doctype html><meta charset="utf-8"><title>bare</title>
<body style="margin:0;font-family:sans-serif;display:flex;align-items:center;justify-content:center;height:100vh">
<h1>Page statique</h1></body>)HTML";

int loaded = 0;

GtkWidget* open_window(bool fullscreen) {
    GtkWidget* win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWidget* view = webkit_web_view_new();
    gtk_container_add(GTK_CONTAINER(win), view);
    g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent e, gpointer) {
        if (e != WEBKIT_LOAD_FINISHED || ++loaded != 2) return;
        std::printf("ready\n");
        std::fflush(stdout);
    }),
                     nullptr);
    webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), page, "https://bench.invalid/");
    if (fullscreen) gtk_window_fullscreen(GTK_WINDOW(win));
    else gtk_window_maximize(GTK_WINDOW(win));
    gtk_widget_show_all(win);
    return win;
}

}  // namespace

int main() {
    if (!gtk_init_check(nullptr, nullptr)) {
        std::fprintf(stderr, "no display\n");
        return 1;
    }
    open_window(false);
    open_window(true);
    gtk_main();
    return 0;
}
