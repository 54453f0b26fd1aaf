// A window of the GTK layer: a GtkWindow holding one WebKitWebView, its
// signals reported to the bridge through WindowEvents.
#include "desktop/gtk_window.hpp"
#include "desktop/gobject_ptr.hpp"
#include "desktop/gtk_host.hpp"
#include "desktop/protocol.hpp"

#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace dv::desktop {

namespace {

// How long a show waits for the page's first frame before showing anyway.
constexpr guint first_frame_deadline_ms = 10000;

bool navigation_allowed(std::string_view uri) {
    return is_app_origin(uri) || uri == "about:blank" || uri.starts_with("blob:app://localhost/") ||
           uri.starts_with("data:");
}

}  // namespace

GtkWebWindow::GtkWebWindow(const WindowOptions& o, WindowEvents& events, WebKitWebContext* context,
                           WebKitWebView* related, bool automation,
                           const std::string& default_title)
    : Window(o), events_(events) {
    GtkWidget* win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_ = GObjectPtr<GtkWindow>::ref(GTK_WINDOW(win));
    GtkWindow* gw = gtk_.get();
    gtk_window_set_title(gw, o.title ? o.title->c_str() : default_title.c_str());
    gtk_window_set_role(gw, o.label.c_str());
    gtk_window_set_default_size(gw, o.width, o.height);
    gtk_window_set_decorated(gw, o.decorations);
    gtk_window_set_deletable(gw, o.closable);
    gtk_window_set_focus_on_map(gw, o.focus);
    if (o.center) gtk_window_set_position(gw, GTK_WIN_POS_CENTER);
    fixed_width_ = o.width;
    fixed_height_ = o.height;
    apply_size_hints();
    if (o.transparent) {
        if (GdkVisual* visual = gdk_screen_get_rgba_visual(gtk_widget_get_screen(win)))
            gtk_widget_set_visual(win, visual);
        gtk_widget_set_app_paintable(win, !o.background);
    }
    if (o.background) {
        // Fills the window from its first frame until the web view has drawn.
        char css[64];
        std::snprintf(css, sizeof css, "window { background-color: #%02x%02x%02x; }",
                      o.background->r, o.background->g, o.background->b);
        auto provider = GObjectPtr<GtkCssProvider>::adopt(gtk_css_provider_new());
        gtk_css_provider_load_from_data(provider.get(), css, -1, nullptr);
        gtk_style_context_add_provider(gtk_widget_get_style_context(win),
                                       GTK_STYLE_PROVIDER(provider.get()),
                                       GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    }

    content_ = GObjectPtr<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
    webkit_user_content_manager_register_script_message_handler_with_reply(content_.get(), "dv",
                                                                           nullptr);
    connect(content_.get(), "script-message-with-reply-received::dv",
            [](WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
               gpointer data) -> gboolean {
                auto* w = static_cast<GtkWebWindow*>(data);
                auto message = wrap_js_args(value);
                // (A number that is no call's is refused by the bridge.)
                const std::int64_t id = call_id(*message).value_or(0);
                w->events_.message(*w, *message,
                                   make_page_reply(reply, jsc_value_get_context(value), id));
                return TRUE;
            });

    // Every window's page runs in one web process: a window more costs its
    // page, not a process of its own.
    GtkWidget* view_widget = GTK_WIDGET(
        // (A related view is driven by automation as the first one is.)
        related ? g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related,
                               "user-content-manager", content_.get(), nullptr)
                : g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                               content_.get(), "is-controlled-by-automation",
                               automation ? TRUE : FALSE, nullptr));
    view_ = GObjectPtr<WebKitWebView>::ref(WEBKIT_WEB_VIEW(view_widget));
    WebKitSettings* settings = webkit_web_view_get_settings(view_.get());
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    webkit_settings_set_enable_developer_extras(settings, automation);
    // Under automation the pages' console goes to the standard output, for the test logs.
    webkit_settings_set_enable_write_console_messages_to_stdout(settings, automation);
    if (o.transparent) background_ = GdkRGBA{0, 0, 0, 0};
    if (o.background)
        background_ = GdkRGBA{o.background->r / 255.0, o.background->g / 255.0,
                              o.background->b / 255.0, o.background->a / 255.0};
    webkit_web_view_set_background_color(view_.get(), &background_);
    gtk_container_add(GTK_CONTAINER(win), view_widget);
    connect_view_signals();
    connect_window_signals();
}

GtkWebWindow::~GtkWebWindow() {
    cancel_show_wait();
    // No signal may reach this object once it is gone.
    for (gpointer object : {static_cast<gpointer>(content_.get()),
                            static_cast<gpointer>(view_.get()), static_cast<gpointer>(gtk_.get())})
        if (object) g_signal_handlers_disconnect_by_data(object, this);
    if (!destroyed_) gtk_widget_destroy(GTK_WIDGET(gtk_.get()));
}

void GtkWebWindow::add_script(const std::string& source) {
    WebKitUserScript* s =
        webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content_.get(), s);
    webkit_user_script_unref(s);
}

void GtkWebWindow::load(const std::string& address) {
    webkit_web_view_load_uri(view_.get(), address.c_str());
    gtk_widget_show(GTK_WIDGET(view_.get()));
    if (options.visible) gtk_widget_show(GTK_WIDGET(gtk_.get()));
}

void GtkWebWindow::connect_view_signals() {
    // Only pages of the app origin are shown: a navigation elsewhere and every new window
    // are refused here, nothing is opened. Only a link that asks for a new window reaches
    // the system's browser, through the opener's link-click script in the page. A
    // decision that fails refuses.
    connect(
        view_.get(), "decide-policy",
        [](WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
           gpointer) -> gboolean {
            if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
                webkit_policy_decision_ignore(decision);
                return TRUE;
            }
            if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
            auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
            WebKitNavigationAction* action =
                webkit_navigation_policy_decision_get_navigation_action(nav);
            const gchar* uri =
                webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
            if (navigation_allowed(uri ? uri : "")) return FALSE;
            webkit_policy_decision_ignore(decision);
            return TRUE;
        },
        [](WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType,
           gpointer) -> gboolean {
            webkit_policy_decision_ignore(decision);
            return TRUE;
        });
    connect(view_.get(), "load-changed", [](WebKitWebView*, WebKitLoadEvent e, gpointer data) {
        auto* w = static_cast<GtkWebWindow*>(data);
        if (e == WEBKIT_LOAD_COMMITTED) w->own_listeners.clear();
        if (e == WEBKIT_LOAD_FINISHED) {
            w->loaded_ = true;
            if (w->show_waiting_) w->map_then_wait_for_frame();
        }
    });
    connect(view_.get(), "load-failed",
            [](WebKitWebView*, WebKitLoadEvent, gchar*, GError*, gpointer data) -> gboolean {
                auto* w = static_cast<GtkWebWindow*>(data);
                w->loaded_ = true;  // shown all the same: the window must not stay hidden
                return FALSE;
            });
    g_signal_connect_after(view_.get(), "draw",
                           G_CALLBACK(edge([](GtkWidget*, cairo_t* cr, gpointer data) -> gboolean {
                               auto* w = static_cast<GtkWebWindow*>(data);
                               if (w->covered_) {
                                   // The web view has drawn (its frames keep coming), then is
                                   // hidden.
                                   gdk_cairo_set_source_rgba(cr, &w->background_);
                                   cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
                                   cairo_paint(cr);
                               } else {
                                   w->drawn_uncovered_ = true;
                               }
                               return FALSE;
                           })),
                           this);
    connect(view_.get(), "button-press-event",
            [](GtkWidget*, GdkEventButton* e, gpointer data) -> gboolean {
                auto* w = static_cast<GtkWebWindow*>(data);
                w->last_press_.button = e->button;
                w->last_press_.x_root = static_cast<gint>(e->x_root);
                w->last_press_.y_root = static_cast<gint>(e->y_root);
                w->last_press_.time = e->time;
                w->last_press_.valid = true;
                return FALSE;
            });
    connect(view_.get(), "close", [](WebKitWebView*, gpointer data) {
        auto* w = static_cast<GtkWebWindow*>(data);
        if (!w->events_.close_requested(*w)) w->destroy();
    });
    connect(view_.get(), "web-process-terminated",
            [](WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
                auto* w = static_cast<GtkWebWindow*>(data);
                std::fprintf(stderr, "Processus web de la fenêtre %s arrêté (%d)\n",
                             w->label.c_str(), static_cast<int>(reason));
            });
}

void GtkWebWindow::connect_window_signals() {
    GtkWindow* win = gtk_.get();
    connect(win, "realize", [](GtkWidget* widget, gpointer data) {
        auto* w = static_cast<GtkWebWindow*>(data);
        GdkWindow* gdk = gtk_widget_get_window(widget);
        if (!gdk) return;
        int f = GDK_FUNC_ALL;
        // GDK_FUNC_ALL with other bits means "all but these".
        if (!w->options.maximizable) f |= GDK_FUNC_MAXIMIZE;
        if (!w->options.minimizable) f |= GDK_FUNC_MINIMIZE;
        if (!w->options.closable) f |= GDK_FUNC_CLOSE;
        if (!w->options.resizable) f |= GDK_FUNC_RESIZE;
        if (f != GDK_FUNC_ALL) gdk_window_set_functions(gdk, static_cast<GdkWMFunction>(f));
        w->apply_size_hints();  // the monitor is known now
    });
    connect(win, "delete-event", [](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
        auto* w = static_cast<GtkWebWindow*>(data);
        return w->events_.close_requested(*w) ? TRUE : FALSE;
    });
    connect(win, "window-state-event",
            [](GtkWidget*, GdkEventWindowState* e, gpointer data) -> gboolean {
                auto* w = static_cast<GtkWebWindow*>(data);
                bool fs = (e->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
                if ((e->changed_mask & GDK_WINDOW_STATE_FULLSCREEN) && fs != w->fullscreen_) {
                    w->fullscreen_ = fs;
                    w->apply_size_hints();
                }
                return FALSE;
            });
    connect(win, "configure-event",
            [](GtkWidget* widget, GdkEventConfigure* e, gpointer data) -> gboolean {
                auto* w = static_cast<GtkWebWindow*>(data);
                int s = std::max(1, gtk_widget_get_scale_factor(widget));
                int width = e->width * s;
                int height = e->height * s;
                if (width != w->last_width_ || height != w->last_height_)
                    w->events_.resized(*w, width, height);
                w->last_width_ = width;
                w->last_height_ = height;
                return FALSE;
            });
    connect(win, "destroy", [](GtkWidget*, gpointer data) {
        auto* w = static_cast<GtkWebWindow*>(data);
        w->destroyed_ = true;
        w->finish_show();
        w->events_.gone(*w);
    });
}

// A fixed size is held by min = max size hints on a GTK-resizable window:
// GTK's own fixed mode sizes the window to the web view's natural size, which
// follows its contents, so such a window could never shrink. A minimum size
// never exceeds the work area of the window's monitor, so that a small or
// scaled screen still shows the whole window, its buttons included.
void GtkWebWindow::apply_size_hints() const {
    GdkGeometry g{};
    int mask = 0;
    if (!options.resizable && !fullscreen_) {
        g.min_width = g.max_width = fixed_width_;
        g.min_height = g.max_height = fixed_height_;
        mask = GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE;
    } else if (options.resizable && (options.min_width || options.min_height)) {
        Size fit = fit_minimum_size({options.min_width.value_or(1), options.min_height.value_or(1)},
                                    work_area());
        g.min_width = fit.width;
        g.min_height = fit.height;
        mask = GDK_HINT_MIN_SIZE;
    }
    gtk_window_set_geometry_hints(gtk_.get(), nullptr, &g, static_cast<GdkWindowHints>(mask));
}

std::optional<LogicalArea> GtkWebWindow::work_area() const {
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(gtk_.get()));
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(gtk_.get()));
    GdkMonitor* m = gdk ? gdk_display_get_monitor_at_window(display, gdk)
                        : gdk_display_get_primary_monitor(display);
    if (!m && gdk_display_get_n_monitors(display) > 0) m = gdk_display_get_monitor(display, 0);
    if (!m) return std::nullopt;
    GdkRectangle r;
    gdk_monitor_get_workarea(m, &r);
    return LogicalArea{r.width, r.height};
}

int GtkWebWindow::scale() const {
    return std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(gtk_.get())));
}

bool GtkWebWindow::page_is_local() const {
    const gchar* uri = destroyed_ ? nullptr : webkit_web_view_get_uri(view_.get());
    return uri && is_app_origin(uri);
}

void GtkWebWindow::run_script(const std::string& source) {
    if (destroyed_) return;
    webkit_web_view_evaluate_javascript(view_.get(), source.c_str(),
                                        static_cast<gssize>(source.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
}

void GtkWebWindow::maximize() {
    gtk_window_maximize(gtk_.get());
}
void GtkWebWindow::unmaximize() {
    gtk_window_unmaximize(gtk_.get());
}
bool GtkWebWindow::is_maximized() const {
    return gtk_window_is_maximized(gtk_.get());
}
void GtkWebWindow::minimize() {
    gtk_window_iconify(gtk_.get());
}
void GtkWebWindow::hide() {
    gtk_widget_hide(GTK_WIDGET(gtk_.get()));
}
void GtkWebWindow::focus() {
    gtk_window_present(gtk_.get());
}
bool GtkWebWindow::is_visible() const {
    return gtk_widget_get_visible(GTK_WIDGET(gtk_.get()));
}
// The window manager focuses a window only for a recent enough user time: the
// X server's own clock is the newest there is (the caller's click went to
// another process).
void GtkWebWindow::bring_forward() {
    GtkWindow* w = gtk_.get();
    gtk_window_deiconify(w);
    guint32 time = GDK_CURRENT_TIME;
#ifdef GDK_WINDOWING_X11
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w));
    if (gdk && GDK_IS_X11_WINDOW(gdk)) time = gdk_x11_get_server_time(gdk);
#endif
    gtk_window_present_with_time(w, time);
}
void GtkWebWindow::destroy() {
    if (!destroyed_) gtk_widget_destroy(GTK_WIDGET(gtk_.get()));
}

// A window is put on screen once its page has loaded, covered in its
// background colour; the answer waits until the page has painted its content
// at the window's size and that frame has been drawn into the window, so
// that whoever waits (the splash) goes only once the page is on screen.
void GtkWebWindow::show(Window* asked_by, std::function<void()> shown) {
    if (destroyed_ || gtk_widget_get_visible(GTK_WIDGET(gtk_.get()))) {
        if (!destroyed_) gtk_window_present(gtk_.get());
        return shown();
    }
    show_callbacks_.push_back(std::move(shown));
    if (show_waiting_) return;
    show_waiting_ = true;
    // A newly mapped window comes in front: meanwhile the asking window (the
    // splash) is kept above, else this one would hide it, still empty.
    GtkWindow* asker = asked_by && asked_by != this ? native_window(*asked_by) : nullptr;
    GdkWindow* asker_gdk = asker ? gtk_widget_get_window(GTK_WIDGET(asker)) : nullptr;
    if (asker_gdk && gtk_widget_get_mapped(GTK_WIDGET(asker)) &&
        !(gdk_window_get_state(asker_gdk) & GDK_WINDOW_STATE_ABOVE)) {
        kept_above_ = GObjectPtr<GtkWindow>::ref(asker);
        gtk_window_set_keep_above(asker, TRUE);
    }
    deadline_ = g_timeout_add(first_frame_deadline_ms, edge([](gpointer data) -> gboolean {
                                  auto* w = static_cast<GtkWebWindow*>(data);
                                  w->deadline_ = 0;
                                  if (!w->destroyed_) {
                                      gtk_widget_show(GTK_WIDGET(w->gtk_.get()));
                                      w->covered_ = false;
                                      gtk_widget_queue_draw(GTK_WIDGET(w->view_.get()));
                                  }
                                  w->finish_show();
                                  return G_SOURCE_REMOVE;
                              }),
                              this);
    if (loaded_) map_then_wait_for_frame();
}

void GtkWebWindow::map_then_wait_for_frame() {
    if (frame_wait_started_) return;
    frame_wait_started_ = true;
    covered_ = true;
    gtk_widget_show(GTK_WIDGET(gtk_.get()));
    probe_page_frame();
}

// Answers the page's size once it has had its first contentful paint and two
// animation frames in a row at one size: the first of them was painted at that
// size, and its pixels were sent to this process before the answer.
void GtkWebWindow::probe_page_frame() {
    static constexpr char script[] = R"JS(return new Promise(function (done) {
  var name = "first-contentful-paint", last = "";
  function frames() {
    requestAnimationFrame(function () {
      var size = innerWidth + " " + innerHeight;
      if (size === last) return done([innerWidth, innerHeight]);
      last = size;
      frames();
    });
  }
  if (performance.getEntriesByName(name).length) return frames();
  new PerformanceObserver(function (list, observer) {
    if (!list.getEntriesByName(name).length) return;
    observer.disconnect();
    frames();
  }).observe({ type: "paint", buffered: true });
});)JS";
    webkit_web_view_call_async_javascript_function(
        view_.get(), script, -1, nullptr, nullptr, nullptr, cancel_.get(),
        edge([](GObject* source, GAsyncResult* result, gpointer data) {
            GError* e = nullptr;
            GObjectPtr<JSCValue> v =
                GObjectPtr<JSCValue>::adopt(webkit_web_view_call_async_javascript_function_finish(
                    WEBKIT_WEB_VIEW(source), result, &e));
            GErrorPtr error(e);
            if (error && g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;
            auto* w = static_cast<GtkWebWindow*>(data);
            if (w->destroyed_ || !w->show_waiting_) return;
            if (v && jsc_value_is_array(v.get())) {
                auto side = [&](guint i) {
                    auto n = GObjectPtr<JSCValue>::adopt(
                        jsc_value_object_get_property_at_index(v.get(), i));
                    return jsc_value_to_int32(n.get());
                };
                GtkWidget* view = GTK_WIDGET(w->view_.get());
                // The window's size changed since (a maximise taking effect): wait for the page to
                // follow.
                if (side(0) != gtk_widget_get_allocated_width(view) ||
                    side(1) != gtk_widget_get_allocated_height(view))
                    return w->probe_page_frame();
            }
            w->reveal_page();  // (a page that fails the probe is shown as it is)
        }),
        this);
}

// Lifts the cover and answers after the next paint of the window that drew
// the web view.
void GtkWebWindow::reveal_page() {
    covered_ = false;
    drawn_uncovered_ = false;
    GtkWidget* view = GTK_WIDGET(view_.get());
    gtk_widget_queue_draw(view);
    if (after_paint_) return;
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(gtk_.get()));
    GdkFrameClock* clock = gdk ? gdk_window_get_frame_clock(gdk) : nullptr;
    if (!clock) return finish_show();
    clock_ = GObjectPtr<GdkFrameClock>::ref(clock);
    after_paint_ =
        g_signal_connect(clock, "after-paint", G_CALLBACK(edge([](GdkFrameClock*, gpointer data) {
                             auto* w = static_cast<GtkWebWindow*>(data);
                             if (w->drawn_uncovered_) w->finish_show();
                         })),
                         this);
}

void GtkWebWindow::stop_watching_paints() {
    // A window destroyed meanwhile has disposed of its frame clock, and of its handlers with it.
    if (const gulong id = std::exchange(after_paint_, 0);
        id && g_signal_handler_is_connected(clock_.get(), id))
        g_signal_handler_disconnect(clock_.get(), id);
    clock_.reset();
}

void GtkWebWindow::finish_show() {
    if (deadline_) g_source_remove(std::exchange(deadline_, 0));
    stop_watching_paints();
    if (release_asker() && !destroyed_) {
        // In front now, as a window shown at once would be.
        if (options.focus)
            gtk_window_present(gtk_.get());
        else
            gdk_window_raise(gtk_widget_get_window(GTK_WIDGET(gtk_.get())));
    }
    show_waiting_ = false;
    frame_wait_started_ = false;
    for (auto& done : std::exchange(show_callbacks_, {})) done();
}

void GtkWebWindow::cancel_show_wait() {
    if (deadline_) g_source_remove(std::exchange(deadline_, 0));
    stop_watching_paints();
    release_asker();
    g_cancellable_cancel(cancel_.get());
}

bool GtkWebWindow::release_asker() {
    if (!kept_above_) return false;
    gtk_window_set_keep_above(kept_above_.get(), FALSE);
    kept_above_.reset();
    return true;
}

void GtkWebWindow::set_fullscreen(bool on) {
    // A fixed size is a min = max hint, which keeps the window manager from
    // filling the screen: lift it while full screen.
    fullscreen_ = on;
    apply_size_hints();
    if (on)
        gtk_window_fullscreen(gtk_.get());
    else
        gtk_window_unfullscreen(gtk_.get());
}

void GtkWebWindow::move_to(double x, double y) {
    int s = scale();
    gtk_window_move(gtk_.get(), static_cast<int>(std::lround(x / s)),
                    static_cast<int>(std::lround(y / s)));
}

void GtkWebWindow::resize_to(double width, double height) {
    int s = scale();
    int lw = static_cast<int>(std::lround(width / s)),
        lh = static_cast<int>(std::lround(height / s));
    if (!options.resizable) {
        fixed_width_ = lw;
        fixed_height_ = lh;
        apply_size_hints();
    }
    gtk_window_resize(gtk_.get(), lw, lh);
}

bool GtkWebWindow::start_dragging() {
    if (!last_press_.valid) return false;
    gtk_window_begin_move_drag(gtk_.get(), static_cast<gint>(last_press_.button),
                               last_press_.x_root, last_press_.y_root, last_press_.time);
    return true;
}

GtkWindow* native_window(Window& w) {
    return static_cast<GtkWebWindow&>(w).gtk();
}

}  // namespace dv::desktop
