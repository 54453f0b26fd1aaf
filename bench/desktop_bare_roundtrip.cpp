// Baseline for the page bridge: a bare WebKit script-message round trip (the
// page posts an object, the handler answers at once with a JSON text made in
// the message's context, the page parses it). Prints the median in µs.
// Run under a display: xvfb-run build/bench/desktop_bare_roundtrip [count]
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// The page's run(n) makes 50 untimed warm-up calls, then 20 batches of floor(n / 20) calls each,
// at least 1; each batch is timed as a whole and divided by its size. After sorting, batches[10]
// is the upper median of the 20 averages; it is turned from ms into µs, rounded and posted as text
// to "done". For n = 1000 that is 20 batches of 50 calls.
const char* page = R"HTML(<!doctype html><meta charset="utf-8"><script>
async function run(n) {
  const h = window.webkit.messageHandlers.bare;
  // The page clock is coarse (1 ms): time batches and take the median per call.
  const batches = [], size = Math.max(1, Math.floor(n / 20));
  for (let i = 0; i < 50; i++) await h.postMessage({ id: i, cmd: "noop", args: {} });
  for (let b = 0; b < 20; b++) {
    const t0 = performance.now();
    for (let i = 0; i < size; i++) JSON.parse(await h.postMessage({ id: i, cmd: "noop", args: {} }));
    batches.push((performance.now() - t0) / size);
  }
  batches.sort((a, b) => a - b);
  window.webkit.messageHandlers.done.postMessage(String(Math.round(batches[10] * 1000)));
}
</script>)HTML";

// Number of timed calls the page makes, replaced by the first argument when one is given.
int count = 1000;

}  // namespace

int main(int argc, char** argv) {
    // std::atoi gives 0 for text that is not a number, so any count is raised to at least 10; the
    // page then still runs batches of one call.
    if (argc > 1) count = std::max(10, std::atoi(argv[1]));
    // gtk_init_check returns false when no display can be opened, and the program exits with
    // status 1.
    if (!gtk_init_check(nullptr, nullptr)) {
        std::fprintf(stderr, "no display\n");
        return 1;
    }
    WebKitUserContentManager* ucm = webkit_user_content_manager_new();
    // Registered with a reply, so postMessage on "bare" gives the page a promise it awaits; a null
    // world name means the default script world.
    webkit_user_content_manager_register_script_message_handler_with_reply(ucm, "bare", nullptr);
    // "done" has no reply: the page posts its result once and does not wait.
    webkit_user_content_manager_register_script_message_handler(ucm, "done");
    // The reply is a string made in the message's own context; for id 7 it is
    // {"id":7,"ok":true,"value":null}. Returning TRUE tells WebKit the handler has answered.
    g_signal_connect(ucm, "script-message-with-reply-received::bare",
                     G_CALLBACK(+[](WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                    gpointer) -> gboolean {
                         JSCValue* id = jsc_value_object_get_property(value, "id");
                         std::string text = "{\"id\":" + std::to_string(jsc_value_to_int32(id)) +
                                            ",\"ok\":true,\"value\":null}";
                         // jsc_value_object_get_property returns a new reference, released once
                         // its integer has been read.
                         g_object_unref(id);
                         JSCValue* answer = jsc_value_new_string(jsc_value_get_context(value), text.c_str());
                         webkit_script_message_reply_return_value(reply, answer);
                         g_object_unref(answer);
                         return TRUE;
                     }),
                     nullptr);
    g_signal_connect(ucm, "script-message-received::done",
                     G_CALLBACK(+[](WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer) {
                         // jsc_value_to_string allocates, hence g_free; quitting the main loop
                         // lets main return 0.
                         gchar* s = jsc_value_to_string(webkit_javascript_result_get_js_value(result));
                         std::printf("bare script-message round trip: median %s µs per call\n", s);
                         g_free(s);
                         gtk_main_quit();
                     }),
                     nullptr);
    GtkWidget* win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", ucm, nullptr));
    gtk_container_add(GTK_CONTAINER(win), view);
    // run is started only once the page has finished loading, so the function is defined. count
    // comes from the global because a lambda converted to a function pointer cannot capture.
    g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView* v, WebKitLoadEvent e, gpointer) {
        if (e != WEBKIT_LOAD_FINISHED) return;
        std::string script = "run(" + std::to_string(count) + ")";
        // No callback: the result comes back through the "done" handler, not from this evaluation.
        webkit_web_view_evaluate_javascript(v, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
    }),
                     nullptr);
    webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), page, "https://bench.invalid/");
    gtk_widget_show_all(win);
    // Runs until the "done" handler quits; a page that never posts keeps the program running.
    gtk_main();
    return 0;
}
