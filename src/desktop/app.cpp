#include "desktop/app.hpp"

#include "runtime/task_runtime.hpp"
#include "desktop/host.hpp"
#include "desktop/page_scripts.hpp"
#include "desktop/protocol.hpp"

#include <gdk/gdkx.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <utility>
#include <unistd.h>

namespace dv::desktop {

namespace {

template <class T>
struct GFree {
    void operator()(T* p) const { g_free(p); }
};
using GString_ = std::unique_ptr<gchar, GFree<gchar>>;

std::string take_string(gchar* s) {
    GString_ owned(s);
    return s ? std::string(s) : std::string();
}

// ---------------------------------------------------------------------------
// Arguments read from a JavaScript object.

class JsArgs final : public Args {
public:
    explicit JsArgs(JSCValue* v) : v_(v ? JSC_VALUE(g_object_ref(v)) : nullptr) {}
    ~JsArgs() override {
        if (v_) g_object_unref(v_);
    }

    bool has(std::string_view key) const override {
        JSCValue* p = get(key);
        bool present = p && !jsc_value_is_undefined(p) && !jsc_value_is_null(p);
        if (p) g_object_unref(p);
        return present;
    }
    std::optional<std::string> string(std::string_view key) const override {
        JSCValue* p = get(key);
        std::optional<std::string> out;
        if (p && jsc_value_is_string(p)) out = take_string(jsc_value_to_string(p));
        if (p) g_object_unref(p);
        return out;
    }
    std::optional<double> number(std::string_view key) const override {
        JSCValue* p = get(key);
        std::optional<double> out;
        if (p && jsc_value_is_number(p)) out = jsc_value_to_double(p);
        if (p) g_object_unref(p);
        if (out && !std::isfinite(*out)) out.reset();
        return out;
    }
    std::optional<bool> boolean(std::string_view key) const override {
        JSCValue* p = get(key);
        std::optional<bool> out;
        if (p && jsc_value_is_boolean(p)) out = jsc_value_to_boolean(p);
        if (p) g_object_unref(p);
        return out;
    }
    std::unique_ptr<Args> object(std::string_view key) const override {
        JSCValue* p = get(key);
        std::unique_ptr<Args> out;
        if (p && jsc_value_is_object(p) && !jsc_value_is_array(p)) out = std::make_unique<JsArgs>(p);
        if (p) g_object_unref(p);
        return out;
    }
    std::vector<std::unique_ptr<Args>> array(std::string_view key) const override {
        std::vector<std::unique_ptr<Args>> out;
        each(key, [&](JSCValue* item) {
            if (jsc_value_is_object(item) && !jsc_value_is_array(item))
                out.push_back(std::make_unique<JsArgs>(item));
        });
        return out;
    }
    std::vector<std::string> strings(std::string_view key) const override {
        std::vector<std::string> out;
        each(key, [&](JSCValue* item) {
            if (jsc_value_is_string(item)) out.push_back(take_string(jsc_value_to_string(item)));
        });
        return out;
    }
    std::string json(std::string_view key) const override {
        JSCValue* p = get(key);
        std::string out = "null";
        if (p && !jsc_value_is_undefined(p)) {
            gchar* text = jsc_value_to_json(p, 0);
            if (text) out = take_string(text);
        }
        if (p) g_object_unref(p);
        return out;
    }

private:
    JSCValue* get(std::string_view key) const {
        if (!v_ || !jsc_value_is_object(v_)) return nullptr;
        std::string k(key);
        if (!jsc_value_object_has_property(v_, k.c_str())) return nullptr;
        return jsc_value_object_get_property(v_, k.c_str());
    }
    template <class F>
    void each(std::string_view key, F&& f) const {
        JSCValue* p = get(key);
        if (p && jsc_value_is_array(p)) {
            JSCValue* len = jsc_value_object_get_property(p, "length");
            int n = jsc_value_to_int32(len);
            g_object_unref(len);
            for (int i = 0; i < n && i < 10000; ++i) {
                JSCValue* item = jsc_value_object_get_property_at_index(p, static_cast<guint>(i));
                f(item);
                g_object_unref(item);
            }
        }
        if (p) g_object_unref(p);
    }
    JSCValue* v_;
};

// ---------------------------------------------------------------------------
// The answer to one page message, handed back on the main thread.

class PageReply final : public Reply, public std::enable_shared_from_this<PageReply> {
public:
    PageReply(WebKitScriptMessageReply* reply, JSCContext* context, std::int64_t id)
        : reply_(webkit_script_message_reply_ref(reply)),
          context_(JSC_CONTEXT(g_object_ref(context))),
          id_(id) {}
    ~PageReply() override {
        // A call nobody answered must not leave the page's promise pending.
        if (reply_) {
            WebKitScriptMessageReply* r = reply_;
            JSCContext* c = context_;
            std::string text = answer_json(id_, false, json_quote("Command gave no answer"));
            App::on_main([r, c, text] {
                JSCValue* v = jsc_value_new_string(c, text.c_str());
                webkit_script_message_reply_return_value(r, v);
                g_object_unref(v);
                webkit_script_message_reply_unref(r);
                g_object_unref(c);
            });
        } else if (context_) {
            JSCContext* c = context_;
            App::on_main([c] { g_object_unref(c); });
        }
    }
    void ok(std::string value_json) override { send(answer_json(id_, true, value_json)); }
    void error(std::string text) override { send(answer_json(id_, false, json_quote(text))); }
    void error_json(std::string value_json) override { send(answer_json(id_, false, value_json)); }

private:
    void send(std::string text) {
        WebKitScriptMessageReply* r = nullptr;
        JSCContext* c = nullptr;
        {
            std::lock_guard lock(mutex_);
            if (!reply_) return;
            r = std::exchange(reply_, nullptr);
            c = std::exchange(context_, nullptr);
        }
        // The value is made in the context of the message it answers.
        App::on_main([r, c, text = std::move(text)] {
            JSCValue* v = jsc_value_new_string(c, text.c_str());
            webkit_script_message_reply_return_value(r, v);
            g_object_unref(v);
            webkit_script_message_reply_unref(r);
            g_object_unref(c);
        });
    }
    std::mutex mutex_;
    WebKitScriptMessageReply* reply_;
    JSCContext* context_;
    std::int64_t id_;
};

}  // namespace

std::unique_ptr<Args> wrap_js_args(JSCValue* value) { return std::make_unique<JsArgs>(value); }

// ---------------------------------------------------------------------------

struct App::Impl : EventSink {
    App* app = nullptr;
    std::vector<std::unique_ptr<Plugin>> plugins;
    SetupHook setup;
    CommandHandler handler;
    std::string key = make_run_key();
    WebKitWebContext* context = nullptr;
    std::vector<std::unique_ptr<Window>> windows;
    std::vector<std::unique_ptr<Window>> graveyard;  // freed once their signals are done
    bool started_loop = false;
    int exit_code = 0;
    std::string fault;

    void emit(std::string_view event, std::string_view payload_json) override {
        std::string e(event), p(payload_json.empty() ? "null" : payload_json);
        App* a = app;
        App::on_main([a, e = std::move(e), p = std::move(p)] { a->impl_->broadcast(e, p, nullptr); });
    }

    void broadcast(const std::string& event, const std::string& payload, const std::string* target) {
        for (auto& w : windows) {
            if (w->destroyed || !w->page_is_local()) continue;
            if (target && w->label != *target) continue;
            w->deliver(event, payload, target);
        }
    }

    // A fault inside a callback: finish the message in hand, then leave with 101.
    void raise_fault(const std::string& what) {
        if (fault.empty()) fault = what;
        exit_code = 101;
        if (started_loop) gtk_main_quit();
    }

    void window_gone(Window* w) {
        auto it = std::find_if(windows.begin(), windows.end(),
                               [&](const auto& p) { return p.get() == w; });
        if (it == windows.end()) return;
        graveyard.push_back(std::move(*it));
        windows.erase(it);
        if (windows.empty() && started_loop) gtk_main_quit();
    }

    void on_message(Window& w, JSCValue* value, WebKitScriptMessageReply* reply);
    void framework_call(Window& w, std::string_view cmd, const Args& args, std::shared_ptr<Reply> reply);
    void core_call(Window& w, std::string_view area, std::string_view op, const Args& args,
                   const std::shared_ptr<Reply>& reply);
    void request_close(Window& w);
    static void serve_asset(WebKitURISchemeRequest* request, gpointer data);
};

namespace {

template <class F>
void guarded(App::Impl* impl, F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        impl->raise_fault(e.what());
    } catch (...) {
        impl->raise_fault("unknown fault");
    }
}

std::string monitor_json(GdkMonitor* m) {
    GdkRectangle g;
    gdk_monitor_get_geometry(m, &g);
    int scale = gdk_monitor_get_scale_factor(m);
    const char* model = gdk_monitor_get_model(m);
    std::string out = "{\"name\":";
    out += model ? json_quote(model) : "null";
    out += ",\"position\":{\"x\":" + std::to_string(g.x * scale) + ",\"y\":" + std::to_string(g.y * scale) +
           "},\"size\":{\"width\":" + std::to_string(g.width * scale) +
           ",\"height\":" + std::to_string(g.height * scale) +
           "},\"scaleFactor\":" + std::to_string(scale) + "}";
    return out;
}

bool read_pair(const Args& o, std::string_view a, std::string_view b, double& first, double& second) {
    auto x = o.number(a);
    auto y = o.number(b);
    if (!x || !y) return false;
    first = *x;
    second = *y;
    return true;
}

}  // namespace

std::expected<WindowOptions, std::string> read_window_options(const Args& o) {
    WindowOptions w;
    auto label = o.string("label");
    if (!label) return std::unexpected("missing window label");
    w.label = *label;
    if (auto v = o.string("url")) w.url = *v;
    if (auto v = o.string("title")) w.title = *v;
    auto flag = [&](std::string_view k, bool& field) {
        if (auto v = o.boolean(k)) field = *v;
    };
    flag("decorations", w.decorations);
    flag("transparent", w.transparent);
    flag("center", w.center);
    flag("resizable", w.resizable);
    flag("maximizable", w.maximizable);
    flag("minimizable", w.minimizable);
    flag("closable", w.closable);
    flag("visible", w.visible);
    flag("focus", w.focus);
    auto size = [&](std::string_view k) -> std::optional<int> {
        auto v = o.number(k);
        if (!v || *v < 1 || *v > 100000) return std::nullopt;
        return static_cast<int>(std::lround(*v));
    };
    if (auto v = size("width")) w.width = *v;
    if (auto v = size("height")) w.height = *v;
    w.min_width = size("minWidth");
    w.min_height = size("minHeight");
    if (auto v = o.string("backgroundColor")) {
        w.background = parse_hex_colour(*v);
        if (!w.background) return std::unexpected("invalid background colour `" + *v + "`");
    }
    return w;
}

// ---------------------------------------------------------------------------
// Window helpers

bool Window::page_is_local() const {
    const gchar* uri = view ? webkit_web_view_get_uri(view) : nullptr;
    return uri && is_app_origin(uri);
}

bool Window::listens(std::string_view event) const {
    auto it = own_listeners.find(event);
    return it != own_listeners.end() && it->second > 0;
}

void Window::deliver(std::string_view event, std::string_view payload_json, const std::string* target) const {
    if (destroyed || !view) return;
    std::string script = "window.__DV_DELIVER__&&window.__DV_DELIVER__(" + json_quote(event) + "," +
                         json_quote(payload_json) + "," + (target ? json_quote(*target) : "null") + ")";
    webkit_web_view_evaluate_javascript(view, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                        nullptr, nullptr, nullptr, nullptr);
}

void Window::apply_size_hints() const {
    if (!gtk) return;
    GdkGeometry g{};
    int mask = 0;
    if (!options.resizable && !fullscreen) {
        g.min_width = g.max_width = fixed_width;
        g.min_height = g.max_height = fixed_height;
        mask = GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE;
    } else if (options.resizable && (options.min_width || options.min_height)) {
        g.min_width = options.min_width.value_or(1);
        g.min_height = options.min_height.value_or(1);
        mask = GDK_HINT_MIN_SIZE;
    }
    gtk_window_set_geometry_hints(gtk, nullptr, &g, static_cast<GdkWindowHints>(mask));
}

int Window::scale() const { return gtk ? std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(gtk))) : 1; }

// ---------------------------------------------------------------------------
// Builder

AppBuilder& AppBuilder::plugin(std::unique_ptr<Plugin> plugin) {
    plugins_.push_back(std::move(plugin));
    return *this;
}
AppBuilder& AppBuilder::setup(SetupHook hook) {
    setup_ = std::move(hook);
    return *this;
}
AppBuilder& AppBuilder::invoke_handler(CommandHandler handler) {
    handler_ = std::move(handler);
    return *this;
}

std::expected<std::unique_ptr<App>, std::string> AppBuilder::build(AppConfig config, RunOptions options) {
    if (!options.automation) {
        // Without the switch nothing may attach to the engine from outside.
        g_unsetenv("WEBKIT_INSPECTOR_SERVER");
        g_unsetenv("WEBKIT_INSPECTOR_HTTP_SERVER");
    }
    // Without a GPU device (a virtual display) WebKit's DMA-BUF renderer draws nothing.
    if (!g_getenv("WEBKIT_DISABLE_DMABUF_RENDERER") && !std::filesystem::exists("/dev/dri"))
        g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", TRUE);
    g_set_prgname(config.identity.package_name.c_str());
    g_set_application_name(config.identity.product_name.c_str());
    if (!gtk_init_check(nullptr, nullptr)) return std::unexpected("cannot open the display");

    std::unique_ptr<App> app(new App());
    app->config_ = std::move(config);
    app->options_ = options;
    app->impl_ = std::make_unique<App::Impl>();
    App::Impl* impl = app->impl_.get();
    impl->app = app.get();
    impl->setup = std::move(setup_);
    impl->handler = std::move(handler_);
    for (auto& p : plugins_) {
        if (!p) return std::unexpected("null plugin");
        impl->plugins.push_back(std::move(p));
    }

    const Icon& icon = app->config_.default_icon;
    if (icon.width > 0 && icon.rgba.size() == static_cast<std::size_t>(icon.width) * icon.height * 4) {
        GdkPixbuf* pix = gdk_pixbuf_new_from_data(icon.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, icon.width,
                                                  icon.height, icon.width * 4, nullptr, nullptr);
        gtk_window_set_default_icon(pix);
        g_object_unref(pix);
    }

    impl->context = webkit_web_context_new();
    WebKitWebContext* ctx = impl->context;
    webkit_web_context_set_cache_model(ctx, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    webkit_web_context_register_uri_scheme(ctx, "app", &App::Impl::serve_asset, impl, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(ctx);
    webkit_security_manager_register_uri_scheme_as_secure(security, "app");
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "app");

    // A download that a page starts (the score sheet) goes, without a dialog,
    // to the user's download folder under its own name.
    g_signal_connect(ctx, "download-started", G_CALLBACK(+[](WebKitWebContext*, WebKitDownload* d, gpointer) {
        g_signal_connect(d, "decide-destination",
                         G_CALLBACK(+[](WebKitDownload* download, gchar* suggested, gpointer) -> gboolean {
                             const char* dir = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
                             std::string folder = dir ? dir : std::string(g_get_home_dir()) + "/Downloads";
                             std::error_code ec;
                             std::filesystem::create_directories(folder, ec);
                             std::string path = unique_download_path(
                                 folder, safe_download_name(suggested ? suggested : ""),
                                 [](const std::string& p) { return std::filesystem::exists(p); });
                             GString_ uri(g_filename_to_uri(path.c_str(), nullptr, nullptr));
                             if (!uri) return FALSE;
                             webkit_download_set_destination(download, uri.get());
                             return TRUE;
                         }),
                         nullptr);
        g_signal_connect(d, "failed", G_CALLBACK(+[](WebKitDownload*, GError* e, gpointer) {
            std::fprintf(stderr, "Téléchargement échoué : %s\n", e ? e->message : "?");
        }),
                         nullptr);
    }),
                     nullptr);

    if (options.automation) {
        webkit_web_context_set_automation_allowed(ctx, TRUE);
        g_signal_connect(ctx, "automation-started",
                         G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
                             auto* impl = static_cast<App::Impl*>(data);
                             WebKitApplicationInfo* info = webkit_application_info_new();
                             webkit_application_info_set_name(info, impl->app->config().identity.package_name.c_str());
                             webkit_application_info_set_version(info, 1, 2, 3);
                             webkit_automation_session_set_application_info(session, info);
                             webkit_application_info_unref(info);
                             g_signal_connect(session, "create-web-view",
                                              G_CALLBACK(+[](WebKitAutomationSession*, gpointer data) -> WebKitWebView* {
                                                  auto* impl = static_cast<App::Impl*>(data);
                                                  for (auto& w : impl->windows)
                                                      if (!w->destroyed) return w->view;
                                                  return nullptr;
                                              }),
                                              impl);
                         }),
                         impl);
    }
    return app;
}

App::~App() = default;

EventSink& App::events() { return *impl_; }

void App::on_main(std::function<void()> fn) {
    // The main thread inside the loop runs it at once. Anything else is queued
    // on the default context: g_main_context_invoke would run it at once on a
    // worker while no thread owns the context (during the setup hook), and
    // every GTK and WebKit call belongs to the main thread.
    if (g_main_context_is_owner(g_main_context_default())) {
        fn();
        return;
    }
    auto* heap = new std::function<void()>(std::move(fn));
    GSource* source = g_idle_source_new();
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_callback(
        source,
        +[](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        heap, +[](gpointer data) { delete static_cast<std::function<void()>*>(data); });
    g_source_attach(source, nullptr);
    g_source_unref(source);
}

void App::exit_now(int code) {
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(code);
}

void App::run() {
    for (const ConfiguredWindow& w : config_.windows) {
        if (!w.create) continue;
        auto made = create_window(w.options);
        if (!made) {
            std::fprintf(stderr, "Échec de la préparation de l’application: %s\n", made.error().c_str());
            exit_now(101);
        }
    }
    // The setup hook holds the main thread: no page is served and no command
    // routed before it has finished.
    if (impl_->setup) {
        guarded(impl_.get(), [&] { impl_->setup(*this); });
        if (impl_->exit_code != 0) {
            std::fprintf(stderr, "%s\n", impl_->fault.c_str());
            exit_now(impl_->exit_code);
        }
    }
    if (impl_->windows.empty()) exit_now(0);
    impl_->started_loop = true;
    gtk_main();
    if (impl_->exit_code != 0 && !impl_->fault.empty()) std::fprintf(stderr, "%s\n", impl_->fault.c_str());
    exit_now(impl_->exit_code);
}

Window* App::find_window(std::string_view label) const {
    for (auto& w : impl_->windows)
        if (!w->destroyed && w->label == label) return w.get();
    return nullptr;
}

std::vector<std::string> App::window_labels() const {
    std::vector<std::string> out;
    for (auto& w : impl_->windows)
        if (!w->destroyed) out.push_back(w->label);
    return out;
}

// ---------------------------------------------------------------------------
// Window creation

std::expected<Window*, std::string> App::create_window(const WindowOptions& o) {
    if (!valid_event_name(o.label))
        return std::unexpected("invalid window label `" + o.label + "`");
    if (find_window(o.label)) return std::unexpected("a window with label `" + o.label + "` already exists");
    auto address = resolve_page_address(o.url);
    if (!address) return std::unexpected("window address outside the app: " + o.url);

    auto owned = std::make_unique<Window>();
    Window* w = owned.get();
    w->label = o.label;
    w->options = o;
    w->app = this;

    GtkWidget* win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    w->gtk = GTK_WINDOW(win);
    gtk_window_set_title(w->gtk, o.title ? o.title->c_str() : config_.identity.product_name.c_str());
    gtk_window_set_role(w->gtk, o.label.c_str());
    gtk_window_set_default_size(w->gtk, o.width, o.height);
    gtk_window_set_decorated(w->gtk, o.decorations);
    gtk_window_set_deletable(w->gtk, o.closable);
    gtk_window_set_focus_on_map(w->gtk, o.focus);
    if (o.center) gtk_window_set_position(w->gtk, GTK_WIN_POS_CENTER);
    w->fixed_width = o.width;
    w->fixed_height = o.height;
    w->apply_size_hints();
    if (o.background && !o.transparent) {
        // Fills the window until the web view has drawn its first frame.
        char css[64];
        std::snprintf(css, sizeof css, "window { background-color: #%02x%02x%02x; }", o.background->r,
                      o.background->g, o.background->b);
        GtkCssProvider* provider = gtk_css_provider_new();
        gtk_css_provider_load_from_data(provider, css, -1, nullptr);
        gtk_style_context_add_provider(gtk_widget_get_style_context(win), GTK_STYLE_PROVIDER(provider),
                                       GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
        g_object_unref(provider);
    }
    if (o.transparent) {
        GdkScreen* screen = gtk_widget_get_screen(win);
        if (GdkVisual* visual = gdk_screen_get_rgba_visual(screen)) gtk_widget_set_visual(win, visual);
        gtk_widget_set_app_paintable(win, TRUE);
    }

    w->content = webkit_user_content_manager_new();
    std::string transport = transport_script(impl_->key, o.label);
    auto add_script = [&](const std::string& source) {
        WebKitUserScript* s = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                     WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        webkit_user_content_manager_add_script(w->content, s);
        webkit_user_script_unref(s);
    };
    add_script(transport);
    for (auto& p : impl_->plugins)
        for (const std::string& s : p->page_scripts()) add_script(local_only_script(s));
    webkit_user_content_manager_register_script_message_handler_with_reply(w->content, "dv", nullptr);
    g_signal_connect(w->content, "script-message-with-reply-received::dv",
                     G_CALLBACK(+[](WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                    gpointer data) -> gboolean {
                         auto* w = static_cast<Window*>(data);
                         App::Impl* impl = w->app->impl_.get();
                         guarded(impl, [&] { impl->on_message(*w, value, reply); });
                         return TRUE;
                     }),
                     w);

    GtkWidget* view_widget = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", impl_->context,
                                                     "user-content-manager", w->content,
                                                     "is-controlled-by-automation", options_.automation ? TRUE : FALSE,
                                                     nullptr));
    w->view = WEBKIT_WEB_VIEW(view_widget);
    WebKitSettings* settings = webkit_web_view_get_settings(w->view);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    webkit_settings_set_enable_developer_extras(settings, options_.automation);
    // Under automation the pages' console goes to the standard output, for the test logs.
    webkit_settings_set_enable_write_console_messages_to_stdout(settings, options_.automation);
    GdkRGBA bg{1, 1, 1, 1};
    if (o.transparent) bg = GdkRGBA{0, 0, 0, 0};
    if (o.background) bg = GdkRGBA{o.background->r / 255.0, o.background->g / 255.0, o.background->b / 255.0,
                                   o.background->a / 255.0};
    webkit_web_view_set_background_color(w->view, &bg);

    // Only pages of the app origin are shown; links elsewhere go to the opener.
    g_signal_connect(w->view, "decide-policy",
                     G_CALLBACK(+[](WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                    gpointer) -> gboolean {
                         if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
                             webkit_policy_decision_ignore(decision);
                             return TRUE;
                         }
                         if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
                         auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
                         WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
                         const gchar* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
                         std::string_view u = uri ? uri : "";
                         if (is_app_origin(u) || u == "about:blank" || u.starts_with("blob:app://localhost/") ||
                             u.starts_with("data:"))
                             return FALSE;
                         webkit_policy_decision_ignore(decision);
                         return TRUE;
                     }),
                     nullptr);
    g_signal_connect(w->view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent e, gpointer data) {
        if (e == WEBKIT_LOAD_COMMITTED) static_cast<Window*>(data)->own_listeners.clear();
    }),
                     w);
    g_signal_connect(w->view, "button-press-event", G_CALLBACK(+[](GtkWidget*, GdkEventButton* e, gpointer data) -> gboolean {
        auto* w = static_cast<Window*>(data);
        w->last_press.button = e->button;
        w->last_press.x_root = static_cast<gint>(e->x_root);
        w->last_press.y_root = static_cast<gint>(e->y_root);
        w->last_press.time = e->time;
        w->last_press.valid = true;
        return FALSE;
    }),
                     w);
    g_signal_connect(w->view, "close", G_CALLBACK(+[](WebKitWebView*, gpointer data) {
        auto* w = static_cast<Window*>(data);
        w->app->impl_->request_close(*w);
    }),
                     w);
    g_signal_connect(w->view, "web-process-terminated",
                     G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
                         auto* w = static_cast<Window*>(data);
                         std::fprintf(stderr, "Processus web de la fenêtre %s arrêté (%d)\n", w->label.c_str(),
                                      static_cast<int>(reason));
                     }),
                     w);

    gtk_container_add(GTK_CONTAINER(win), view_widget);

    g_signal_connect(win, "realize", G_CALLBACK(+[](GtkWidget* widget, gpointer data) {
        auto* w = static_cast<Window*>(data);
        GdkWindow* gdk = gtk_widget_get_window(widget);
        if (!gdk) return;
        int f = GDK_FUNC_ALL;
        // GDK_FUNC_ALL with other bits means "all but these".
        if (!w->options.maximizable) f |= GDK_FUNC_MAXIMIZE;
        if (!w->options.minimizable) f |= GDK_FUNC_MINIMIZE;
        if (!w->options.closable) f |= GDK_FUNC_CLOSE;
        if (!w->options.resizable) f |= GDK_FUNC_RESIZE;
        if (f != GDK_FUNC_ALL) gdk_window_set_functions(gdk, static_cast<GdkWMFunction>(f));
    }),
                     w);
    g_signal_connect(win, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
        auto* w = static_cast<Window*>(data);
        if (w->listens(close_requested_event) && w->page_is_local()) {
            w->deliver(close_requested_event, "null", &w->label);
            return TRUE;  // the page destroys the window once its handler has run
        }
        return FALSE;
    }),
                     w);
    g_signal_connect(win, "window-state-event", G_CALLBACK(+[](GtkWidget*, GdkEventWindowState* e, gpointer data) -> gboolean {
        auto* w = static_cast<Window*>(data);
        bool fs = (e->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
        if ((e->changed_mask & GDK_WINDOW_STATE_FULLSCREEN) && fs != w->fullscreen) {
            w->fullscreen = fs;
            w->apply_size_hints();
        }
        return FALSE;
    }),
                     w);
    g_signal_connect(win, "configure-event", G_CALLBACK(+[](GtkWidget* widget, GdkEventConfigure* e, gpointer data) -> gboolean {
        auto* w = static_cast<Window*>(data);
        int s = std::max(1, gtk_widget_get_scale_factor(widget));
        int width = e->width * s;
        int height = e->height * s;
        if ((width != w->last_width || height != w->last_height) && w->listens(resized_event)) {
            std::string payload = "{\"width\":" + std::to_string(width) + ",\"height\":" + std::to_string(height) + "}";
            w->deliver(resized_event, payload, &w->label);
        }
        w->last_width = width;
        w->last_height = height;
        return FALSE;
    }),
                     w);
    g_signal_connect(win, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
        auto* w = static_cast<Window*>(data);
        w->destroyed = true;
        w->gtk = nullptr;
        w->view = nullptr;
        g_clear_object(&w->content);
        w->app->impl_->window_gone(w);
    }),
                     w);

    impl_->windows.push_back(std::move(owned));
    webkit_web_view_load_uri(w->view, address->c_str());
    gtk_widget_show(view_widget);
    if (o.visible) gtk_widget_show(win);
    return w;
}

// ---------------------------------------------------------------------------
// Serving the embedded pages

void App::Impl::serve_asset(WebKitURISchemeRequest* request, gpointer data) {
    auto* impl = static_cast<App::Impl*>(data);
    const gchar* uri = webkit_uri_scheme_request_get_uri(request);
    if (!uri || !is_app_origin(uri)) {
        GError* e = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "unknown host");
        webkit_uri_scheme_request_finish_error(request, e);
        g_error_free(e);
        return;
    }
    const gchar* path = webkit_uri_scheme_request_get_path(request);
    const Asset* asset = find_asset(impl->app->config().assets, path ? path : "/");
    std::optional<std::string> body = asset ? decompress(*asset) : std::nullopt;
    if (!body) {
        GError* e = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no such page");
        webkit_uri_scheme_request_finish_error(request, e);
        g_error_free(e);
        return;
    }
    gsize size = body->size();
    auto* heap = new std::string(std::move(*body));
    GBytes* bytes = g_bytes_new_with_free_func(heap->data(), size, +[](gpointer p) { delete static_cast<std::string*>(p); }, heap);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
    std::string type(asset->content_type);
    webkit_uri_scheme_response_set_content_type(response, type.c_str());
    webkit_uri_scheme_response_set_status(response, 200, nullptr);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
}

// ---------------------------------------------------------------------------
// The bridge

void App::Impl::on_message(Window& w, JSCValue* value, WebKitScriptMessageReply* reply) {
    JsArgs message(value);
    std::int64_t id = static_cast<std::int64_t>(message.number("id").value_or(0));
    auto answer = std::make_shared<PageReply>(reply, jsc_value_get_context(value), id);

    auto given_key = message.string("key");
    if (!w.page_is_local() || !given_key || !key_matches(key, *given_key)) {
        answer->error("Appel refusé : page non reconnue");
        return;
    }
    auto cmd = message.string("cmd");
    if (!cmd || cmd->empty()) {
        answer->error("Appel sans nom de commande");
        return;
    }
    auto args = message.object("args");
    JsArgs empty(nullptr);
    if (is_framework_operation(*cmd)) {
        framework_call(w, *cmd, args ? *args : static_cast<const Args&>(empty), answer);
        return;
    }
    std::string args_json = message.json("args");
    if (args_json == "null") args_json = "{}";
    if (!handler) {
        answer->error(unknown_command_text(*cmd));
        return;
    }
    std::shared_ptr<Reply> r = answer;
    bool routed = handler(*app, *cmd, std::move(args_json), [r](bool ok, std::string answer_json) {
        if (ok)
            r->ok(std::move(answer_json));
        else
            r->error_json(std::move(answer_json));
    });
    if (!routed) answer->error(unknown_command_text(*cmd));
}

void App::Impl::framework_call(Window& w, std::string_view cmd, const Args& args, std::shared_ptr<Reply> reply) {
    if (auto refused = check_operation(app->config().permissions, cmd, {w.label, w.page_is_local()})) {
        reply->error(*refused);
        return;
    }
    std::string_view rest = cmd.substr(std::string_view("plugin:").size());
    auto bar = rest.find('|');
    if (bar == std::string_view::npos) {
        reply->error(unknown_command_text(cmd));
        return;
    }
    std::string_view area = rest.substr(0, bar), op = rest.substr(bar + 1);
    for (auto& p : plugins) {
        if (p->area() != area) continue;
        PluginCall call{*app, w, op, args, reply};
        if (!p->handle(call)) reply->error(unknown_command_text(cmd));
        return;
    }
    core_call(w, area, op, args, reply);
}

void App::Impl::request_close(Window& w) {
    if (w.destroyed) return;
    if (w.listens(close_requested_event) && w.page_is_local()) {
        w.deliver(close_requested_event, "null", &w.label);
        return;
    }
    gtk_widget_destroy(GTK_WIDGET(w.gtk));
}

void App::Impl::core_call(Window& w, std::string_view area, std::string_view op, const Args& args,
                          const std::shared_ptr<Reply>& reply) {
    const AppConfig& cfg = app->config();
    auto unknown = [&] { reply->error(unknown_command_text("plugin:" + std::string(area) + "|" + std::string(op))); };

    if (area == "app") {
        if (op == "version") return reply->ok(json_quote(cfg.identity.version));
        if (op == "name") return reply->ok(json_quote(cfg.identity.product_name));
        if (op == "identifier") return reply->ok(json_quote(cfg.identity.identifier));
        if (op == "tauri_version") {
            std::string v = std::to_string(webkit_get_major_version()) + "." + std::to_string(webkit_get_minor_version()) +
                            "." + std::to_string(webkit_get_micro_version());
            return reply->ok(json_quote(v));
        }
        if (op == "bundle_type") return reply->ok("null");
        if (op == "register_listener" || op == "remove_listener") return reply->ok("null");
        return unknown();
    }

    if (area == "event") {
        auto event = args.string("event");
        if (!event || !valid_event_name(*event)) return reply->error("invalid event name");
        if (op == "listen" || op == "unlisten") {
            auto target = args.string("target");
            if (target && *target == w.label && (*event == resized_event || *event == close_requested_event)) {
                int& n = w.own_listeners[*event];
                n = std::max(0, n + (op == "listen" ? 1 : -1));
            }
            return reply->ok("null");
        }
        if (op == "emit") {
            broadcast(*event, args.json("payload"), nullptr);
            return reply->ok("null");
        }
        if (op == "emit_to") {
            auto target = args.string("target");
            if (!target) return reply->error("missing target window");
            broadcast(*event, args.json("payload"), &*target);
            return reply->ok("null");
        }
        return unknown();
    }

    if (area == "webview") {
        if (op != "create_webview_window") return unknown();
        auto o = args.object("options");
        if (!o) return reply->error("missing window options");
        auto options = read_window_options(*o);
        if (!options) return reply->error(options.error());
        auto made = app->create_window(*options);
        if (!made) return reply->error(made.error());
        return reply->ok("null");
    }

    if (area != "window") return unknown();

    GdkDisplay* display = gdk_display_get_default();
    if (op == "available_monitors") {
        std::string out = "[";
        int n = gdk_display_get_n_monitors(display);
        for (int i = 0; i < n; ++i) {
            if (i) out += ',';
            out += monitor_json(gdk_display_get_monitor(display, i));
        }
        return reply->ok(out + "]");
    }
    if (op == "primary_monitor") {
        GdkMonitor* m = gdk_display_get_primary_monitor(display);
        return reply->ok(m ? monitor_json(m) : "null");
    }
    if (op == "get_all_windows") {
        std::string out = "[";
        for (const std::string& l : app->window_labels()) {
            if (out.size() > 1) out += ',';
            out += json_quote(l);
        }
        return reply->ok(out + "]");
    }

    std::string label = args.string("label").value_or(w.label);
    Window* target = app->find_window(label);
    if (!target) return reply->error("window not found");
    GtkWindow* gw = target->gtk;
    int s = target->scale();

    if (op == "maximize") gtk_window_maximize(gw);
    else if (op == "unmaximize") gtk_window_unmaximize(gw);
    else if (op == "is_maximized") return reply->ok(gtk_window_is_maximized(gw) ? "true" : "false");
    else if (op == "minimize") gtk_window_iconify(gw);
    else if (op == "show") gtk_widget_show(GTK_WIDGET(gw));
    else if (op == "hide") gtk_widget_hide(GTK_WIDGET(gw));
    else if (op == "set_focus") gtk_window_present(gw);
    else if (op == "close") request_close(*target);
    else if (op == "destroy") gtk_widget_destroy(GTK_WIDGET(gw));
    else if (op == "set_fullscreen") {
        auto v = args.boolean("value");
        if (!v) return reply->error("missing value");
        // A fixed size is a min = max hint, which keeps the window manager
        // from filling the screen: lift it while full screen.
        target->fullscreen = *v;
        target->apply_size_hints();
        if (*v) gtk_window_fullscreen(gw);
        else gtk_window_unfullscreen(gw);
    } else if (op == "set_position") {
        auto v = args.object("value");
        double x = 0, y = 0;
        if (!v || !read_pair(*v, "x", "y", x, y)) return reply->error("missing position");
        gtk_window_move(gw, static_cast<int>(std::lround(x / s)), static_cast<int>(std::lround(y / s)));
    } else if (op == "set_size") {
        auto v = args.object("value");
        double width = 0, height = 0;
        if (!v || !read_pair(*v, "width", "height", width, height) || width < 1 || height < 1)
            return reply->error("missing size");
        int lw = static_cast<int>(std::lround(width / s)), lh = static_cast<int>(std::lround(height / s));
        if (!target->options.resizable) {
            target->fixed_width = lw;
            target->fixed_height = lh;
            target->apply_size_hints();
        }
        gtk_window_resize(gw, lw, lh);
    } else if (op == "start_dragging") {
        if (!target->last_press.valid) return reply->error("no pointer press to drag from");
        const auto& p = target->last_press;
        gtk_window_begin_move_drag(gw, static_cast<gint>(p.button), p.x_root, p.y_root, p.time);
    } else {
        return unknown();
    }
    reply->ok("null");
}

}  // namespace dv::desktop
