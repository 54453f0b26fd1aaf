// The baseline of the desktop benchmark: a bare GTK 3 + WebKitGTK window with
// a static page and one script-message handler that answers at once (a JSON
// text made in the message's context, as the program's bridge answers). It
// is driven by WebKitWebDriver like the program: run with --automation.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstring>
#include <string>

namespace {

// About what the splash shows: a coloured page with a line of text.
const char* page =
    R"HTML(<!doctype html><html lang="fr"><meta charset="utf-8"><title>Donnevale</title>
<body style="margin:0;height:100vh;display:flex;align-items:center;justify-content:center;background:#16a34a;color:#fff;font-family:sans-serif">
<p>Initialisation…</p></body></html>)HTML";

WebKitWebView* view = nullptr;

}  // namespace

int main(int argc, char** argv) {
    bool automation = false;
    for (int i = 1; i < argc; ++i)
        automation = automation || std::strcmp(argv[i], "--automation") == 0;
    if (!gtk_init_check(nullptr, nullptr)) return 1;
    WebKitWebContext* context = webkit_web_context_new();
    if (automation) {
        webkit_web_context_set_automation_allowed(context, TRUE);
        g_signal_connect(
            context, "automation-started",
            G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* session, gpointer) {
                g_signal_connect(
                    session, "create-web-view",
                    G_CALLBACK(+[](WebKitAutomationSession*, gpointer) { return view; }), nullptr);
            }),
            nullptr);
    }
    WebKitUserContentManager* ucm = webkit_user_content_manager_new();
    webkit_user_content_manager_register_script_message_handler_with_reply(ucm, "bare", nullptr);
    g_signal_connect(ucm, "script-message-with-reply-received::bare",
                     G_CALLBACK(+[](WebKitUserContentManager*, JSCValue* value,
                                    WebKitScriptMessageReply* reply, gpointer) -> gboolean {
                         JSCValue* id = jsc_value_object_get_property(value, "id");
                         std::string text = "{\"id\":" + std::to_string(jsc_value_to_int32(id)) +
                                            ",\"ok\":true,\"value\":null}";
                         g_object_unref(id);
                         JSCValue* answer =
                             jsc_value_new_string(jsc_value_get_context(value), text.c_str());
                         webkit_script_message_reply_return_value(reply, answer);
                         g_object_unref(answer);
                         return TRUE;
                     }),
                     nullptr);
    GtkWidget* win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(win), 520, 360);
    view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                        "user-content-manager", ucm, "is-controlled-by-automation",
                                        automation ? TRUE : FALSE, nullptr));
    gtk_container_add(GTK_CONTAINER(win), GTK_WIDGET(view));
    g_signal_connect(win, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    webkit_web_view_load_html(view, page, "https://bench.invalid/");
    gtk_widget_show_all(win);
    gtk_main();
    return 0;
}
