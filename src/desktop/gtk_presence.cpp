// Another start of the program on this data folder calls the running copy:
// the call is read on the main loop, without blocking it, and brings the
// running copy's window to the front.
#include "desktop/gtk_host.hpp"
#include "os/single_copy.hpp"

#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

#include <glib-unix.h>

#include <string>
#include <utility>
#include <vector>

namespace dv::desktop {
namespace {

// A caller that sends nothing is dropped after this.
constexpr guint request_deadline_ms = 3000;

struct Presence {
    App* app;
    std::vector<std::string> labels;
};

struct PendingCall {
    Presence* presence;
    os::Caller caller;
    guint watch = 0;
    guint deadline = 0;
};

void drop(PendingCall* call) {
    if (call->watch) g_source_remove(call->watch);
    if (call->deadline) g_source_remove(call->deadline);
    delete call;
}

// Restored when minimised, raised and focused. The window manager focuses a
// window only for a recent enough user time: the X server's own clock is the
// newest there is (the caller's click went to another process).
void bring_forward(GtkWindow* w) {
    gtk_window_deiconify(w);
    guint32 time = GDK_CURRENT_TIME;
#ifdef GDK_WINDOWING_X11
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w));
    if (gdk && GDK_IS_X11_WINDOW(gdk)) time = gdk_x11_get_server_time(gdk);
#endif
    gtk_window_present_with_time(w, time);
}

std::string answer_request(Presence& presence) {
    for (const std::string& label : presence.labels) {
        Window* w = presence.app->find_window(label);
        if (!w) continue;
        GtkWindow* gtk = native_window(*w);
        // A window still being prepared (hidden) is left to its own show.
        if (!gtk_widget_get_visible(GTK_WIDGET(gtk))) continue;
        bring_forward(gtk);
        return "shown " + label;
    }
    return "none shown";
}

// true: the call is over (answered or dropped).
bool serve(PendingCall& call) {
    switch (call.caller.read()) {
        case os::Caller::Read::more:
            return false;
        case os::Caller::Read::closed:
            return true;
        case os::Caller::Read::request:
            if (call.caller.request() == bring_forward_request)
                call.caller.answer(answer_request(*call.presence));
            return true;
    }
    return true;
}

gboolean caller_ready(gint, GIOCondition, gpointer data) {
    auto* call = static_cast<PendingCall*>(data);
    if (!serve(*call)) return G_SOURCE_CONTINUE;
    call->watch = 0;  // removed by returning
    drop(call);
    return G_SOURCE_REMOVE;
}

gboolean caller_late(gpointer data) {
    auto* call = static_cast<PendingCall*>(data);
    call->deadline = 0;
    drop(call);
    return G_SOURCE_REMOVE;
}

gboolean listener_ready(gint fd, GIOCondition, gpointer data) {
    auto* presence = static_cast<Presence*>(data);
    while (auto caller = os::Caller::accept_from(fd)) {
        auto* call = new PendingCall{presence, std::move(*caller)};
        // The request has usually come with the connection.
        if (serve(*call)) {
            drop(call);
            continue;
        }
        call->watch = g_unix_fd_add(call->caller.fd(),
                                    static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
                                    caller_ready, call);
        call->deadline = g_timeout_add(request_deadline_ms, caller_late, call);
    }
    return G_SOURCE_CONTINUE;
}

}  // namespace

void App::bring_forward_on_call(int listener, std::vector<std::string> labels) {
    if (listener < 0) return;
    // Lives with the process, as the socket does.
    auto* presence = new Presence{this, std::move(labels)};
    g_unix_fd_add(listener, G_IO_IN, listener_ready, presence);
}

}  // namespace dv::desktop
