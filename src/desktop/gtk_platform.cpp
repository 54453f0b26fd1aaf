// The GTK 3 + WebKitGTK platform: the event loop, the shared web context
// (embedded pages, downloads, automation), monitors and window creation.
#include "desktop/gobject_ptr.hpp"
#include "desktop/gtk_host.hpp"
#include "desktop/gtk_window.hpp"
#include "desktop/protocol.hpp"
#include "updater/semver.hpp"

#include <glib-unix.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace dv::desktop {

namespace {

// A download that a page starts (the score sheet) goes, without a dialog, to
// the user's download folder under its own name.
gboolean decide_download_destination(WebKitDownload* download, const gchar* suggested) {
    const char* dir = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
    std::string folder = dir ? dir : std::string(g_get_home_dir()) + "/Downloads";
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    // A name that cannot be checked counts as free: the download then fails on its own.
    const auto taken = [](const std::string& p) {
        std::error_code unknown;
        return std::filesystem::exists(std::filesystem::symlink_status(p, unknown));
    };
    std::string path =
        unique_download_path(folder, safe_download_name(suggested ? suggested : ""), taken);
    GCharPtr uri(g_filename_to_uri(path.c_str(), nullptr, nullptr));
    if (!uri) return FALSE;
    webkit_download_set_destination(download, uri.get());
    return TRUE;
}

// A download whose destination could not be chosen is cancelled: WebKit's own choice
// would meet the same name.
void download_started(WebKitDownload* d) {
    g_signal_connect(
        d, "decide-destination",
        G_CALLBACK(edge([](WebKitDownload* d, gchar* suggested,
                           gpointer) { return decide_download_destination(d, suggested); },
                        [](WebKitDownload* d, gchar*, gpointer) -> gboolean {
                            webkit_download_cancel(d);
                            return TRUE;
                        })),
        nullptr);
    g_signal_connect(d, "failed", G_CALLBACK(edge([](WebKitDownload*, GError* e, gpointer) {
                         std::fprintf(stderr, "Téléchargement échoué : %s\n", e ? e->message : "?");
                     })),
                     nullptr);
}

// The callback and destroy notify of a source that runs a std::function.
using Job = std::function<void()>;
constexpr auto free_job = [](gpointer data) { delete static_cast<Job*>(data); };

// Runs fn once from the default main context, at this priority.
void queue(std::function<void()> fn, int priority) {
    GSource* source = g_idle_source_new();
    g_source_set_priority(source, priority);
    g_source_set_callback(source, edge([](gpointer data) -> gboolean {
                              (*static_cast<Job*>(data))();
                              return G_SOURCE_REMOVE;
                          }),
                          new Job(std::move(fn)), edge(free_job));
    g_source_attach(source, nullptr);
    g_source_unref(source);
}

MonitorInfo monitor_info(GdkMonitor* m) {
    GdkRectangle g;
    gdk_monitor_get_geometry(m, &g);
    int s = gdk_monitor_get_scale_factor(m);
    const char* model = gdk_monitor_get_model(m);
    return {model ? std::optional<std::string>(model) : std::nullopt,
            g.x * s,
            g.y * s,
            g.width * s,
            g.height * s,
            s};
}

class GtkPlatform final : public Platform {
  public:
    GtkPlatform(const AppConfig& config, RunOptions options, WindowEvents& events)
        : config_(config), options_(options), events_(events) {}

    std::expected<void, std::string> init() {
        if (!options_.automation) {
            // Without the switch nothing may attach to the engine from outside.
            g_unsetenv("WEBKIT_INSPECTOR_SERVER");
            g_unsetenv("WEBKIT_INSPECTOR_HTTP_SERVER");
        }
        // Without a GPU device (a virtual display) WebKit's DMA-BUF renderer draws nothing.
        std::error_code no_device;
        if (!g_getenv("WEBKIT_DISABLE_DMABUF_RENDERER") &&
            !std::filesystem::exists("/dev/dri", no_device))
            g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", TRUE);
        g_set_prgname(config_.identity.package_name.c_str());
        g_set_application_name(config_.identity.product_name.c_str());
        if (!gtk_init_check(nullptr, nullptr)) return std::unexpected("cannot open the display");

        const Icon& icon = config_.default_icon;
        if (icon.width > 0 &&
            icon.rgba.size() == static_cast<std::size_t>(icon.width) * icon.height * 4) {
            // The pixbuf keeps its own copy of the pixels.
            GBytes* bytes = g_bytes_new(icon.rgba.data(), icon.rgba.size());
            auto pix = GObjectPtr<GdkPixbuf>::adopt(gdk_pixbuf_new_from_bytes(
                bytes, GDK_COLORSPACE_RGB, TRUE, 8, icon.width, icon.height, icon.width * 4));
            g_bytes_unref(bytes);
            gtk_window_set_default_icon(pix.get());
        }

        context_ = GObjectPtr<WebKitWebContext>::adopt(webkit_web_context_new());
        WebKitWebContext* ctx = context_.get();
        webkit_web_context_set_cache_model(ctx, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
        if (!config_.page_languages.empty()) {
            std::vector<const char*> languages;
            for (const std::string& l : config_.page_languages) languages.push_back(l.c_str());
            languages.push_back(nullptr);
            webkit_web_context_set_preferred_languages(ctx, languages.data());
        }
        register_asset_scheme(ctx, config_);
        g_signal_connect(ctx, "download-started",
                         G_CALLBACK(edge([](WebKitWebContext*, WebKitDownload* d, gpointer) {
                             download_started(d);
                         })),
                         nullptr);
        if (options_.automation) {
            webkit_web_context_set_automation_allowed(ctx, TRUE);
            g_signal_connect(ctx, "automation-started",
                             G_CALLBACK(edge([](WebKitWebContext*, WebKitAutomationSession* session,
                                                gpointer self) {
                                 static_cast<GtkPlatform*>(self)->automation_started(session);
                             })),
                             this);
        }
        return {};
    }

    std::expected<std::unique_ptr<Window>, std::string> create_window(
        const WindowOptions& options, const std::string& address,
        const std::vector<std::string>& scripts) override {
        Window* first = events_.first_window();
        WebKitWebView* related = first ? static_cast<GtkWebWindow*>(first)->view() : nullptr;
        auto w = std::make_unique<GtkWebWindow>(options, events_, context_.get(), related,
                                                options_.automation, config_.identity.product_name);
        for (const std::string& s : scripts) w->add_script(s);
        w->load(address);
        return w;
    }

    std::vector<MonitorInfo> monitors() const override {
        std::vector<MonitorInfo> out;
        GdkDisplay* display = gdk_display_get_default();
        for (int i = 0, n = gdk_display_get_n_monitors(display); i < n; ++i)
            out.push_back(monitor_info(gdk_display_get_monitor(display, i)));
        return out;
    }

    std::optional<MonitorInfo> primary_monitor() const override {
        GdkMonitor* m = gdk_display_get_primary_monitor(gdk_display_get_default());
        return m ? std::optional(monitor_info(m)) : std::nullopt;
    }

    std::string engine_version() const override {
        return std::to_string(webkit_get_major_version()) + "." +
               std::to_string(webkit_get_minor_version()) + "." +
               std::to_string(webkit_get_micro_version());
    }

    void run_loop() override { gtk_main(); }
    void quit_loop() override { gtk_main_quit(); }

    // Not run once the platform is gone: the app it serves (and whatever fn refers
    // to) may have been freed while the call waited on the default context.
    void defer(std::function<void()> fn) override {
        queue(
            [alive = std::weak_ptr<void>(alive_), fn = std::move(fn)] {
                if (!alive.expired()) fn();
            },
            G_PRIORITY_DEFAULT_IDLE);
    }

    // Below every source of the pages and of drawing (GTK redraws, the queued
    // answers): a descriptor that stays readable would otherwise keep the loop
    // from ever reaching them.
    unsigned watch(int fd, std::function<void()> ready) override {
        return g_unix_fd_add_full(G_PRIORITY_LOW, fd,
                                  static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
                                  edge([](gint, GIOCondition, gpointer data) -> gboolean {
                                      (*static_cast<Job*>(data))();
                                      return G_SOURCE_CONTINUE;
                                  }),
                                  new Job(std::move(ready)), edge(free_job));
    }

    unsigned start_timer(unsigned ms, std::function<void()> fn) override {
        return g_timeout_add_full(G_PRIORITY_DEFAULT, ms, edge([](gpointer data) -> gboolean {
                                      (*static_cast<Job*>(data))();
                                      return G_SOURCE_REMOVE;
                                  }),
                                  new Job(std::move(fn)), edge(free_job));
    }

    // Looked up first: a timer that has run is gone from the context.
    void stop_watch(unsigned id) override {
        if (id == 0) return;
        if (GSource* s = g_main_context_find_source_by_id(nullptr, id)) g_source_destroy(s);
    }

  private:
    void automation_started(WebKitAutomationSession* session) {
        WebKitApplicationInfo* info = webkit_application_info_new();
        webkit_application_info_set_name(info, config_.identity.package_name.c_str());
        // The configuration has checked the version already.
        const auto version =
            updater::parse_semver(config_.identity.version).value_or(updater::SemVer{});
        webkit_application_info_set_version(info, version.major, version.minor, version.patch);
        webkit_automation_session_set_application_info(session, info);
        webkit_application_info_unref(info);
        g_signal_connect(
            session, "create-web-view",
            G_CALLBACK(edge([](WebKitAutomationSession*, gpointer data) -> WebKitWebView* {
                Window* w = static_cast<GtkPlatform*>(data)->events_.first_window();
                return w ? static_cast<GtkWebWindow*>(w)->view() : nullptr;
            })),
            this);
    }

    const AppConfig& config_;
    RunOptions options_;
    WindowEvents& events_;
    GObjectPtr<WebKitWebContext> context_;
    std::shared_ptr<void> alive_ = std::make_shared<char>();
};

}  // namespace

std::expected<std::unique_ptr<Platform>, std::string> make_platform(const AppConfig& config,
                                                                    RunOptions options,
                                                                    WindowEvents& events) {
    auto platform = std::make_unique<GtkPlatform>(config, options, events);
    if (auto ready = platform->init(); !ready) return std::unexpected(ready.error());
    return platform;
}

void App::on_main(std::function<void()> fn) {
    // The main thread inside the loop runs it at once. Anything else is queued
    // on the default context: g_main_context_invoke would run it at once on a
    // worker while no thread owns the context (during the setup hook), and
    // every GTK and WebKit call belongs to the main thread.
    if (g_main_context_is_owner(g_main_context_default())) return fn();
    queue(std::move(fn), G_PRIORITY_DEFAULT);
}

}  // namespace dv::desktop
