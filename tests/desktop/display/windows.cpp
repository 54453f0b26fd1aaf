// The desktop host's windows on a real (virtual) display: what a page's
// window operations leave behind. Run under xvfb-run by CTest.
#include "desktop/app.hpp"
#include "desktop/bridge.hpp"
#include "desktop/gtk_host.hpp"
#include "desktop/gtk_window.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

namespace dv::desktop {
namespace {

struct Answer {
    bool ok = false;
    std::string value;
};

class TestReply final : public Reply {
  public:
    explicit TestReply(std::optional<Answer>& out) : out_(out) {}
    void ok(std::string v) override { out_ = Answer{true, std::move(v)}; }
    void error(std::string t) override { out_ = Answer{false, std::move(t)}; }
    void error_json(std::string v) override { out_ = Answer{false, std::move(v)}; }

  private:
    std::optional<Answer>& out_;
};

// Runs the event loop until done() holds or the deadline passes.
bool spin_until(const std::function<bool()>& done,
                std::chrono::seconds limit = std::chrono::seconds(20)) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        g_main_context_iteration(nullptr, FALSE);
    }
    return true;
}

class Host : public ::testing::Test {
  protected:
    void SetUp() override {
        auto config = build_app_config();
        ASSERT_TRUE(config.has_value()) << config.error();
        AppBuilder builder;
        builder.plugin(make_dialog_plugin());
        auto built = builder.build(std::move(*config), {});
        ASSERT_TRUE(built.has_value()) << built.error();
        app = std::move(*built);
        WindowOptions o;
        o.label = "main";
        auto made = app->create_window(o);
        ASSERT_TRUE(made.has_value()) << made.error();
        main = *made;
        ASSERT_TRUE(loaded(*main));
    }

    // A framework operation called by the page of `from`, answered on the loop.
    std::optional<Answer> call(Window& from, const char* cmd, const char* args_source,
                               bool wait = true) {
        std::optional<Answer> answer;
        GObjectPtr<JSCContext> js = GObjectPtr<JSCContext>::adopt(jsc_context_new());
        auto value = GObjectPtr<JSCValue>::adopt(jsc_context_evaluate(js.get(), args_source, -1));
        auto args = wrap_js_args(value.get());
        app->internals().framework_call(from, cmd, *args, std::make_shared<TestReply>(answer));
        if (wait) {
            EXPECT_TRUE(spin_until([&] { return answer.has_value(); })) << cmd;
        }
        return answer;
    }

    static bool loaded(Window& w) {
        WebKitWebView* view = static_cast<GtkWebWindow&>(w).view();
        return spin_until([&] { return !webkit_web_view_is_loading(view); });
    }

    std::unique_ptr<App> app;
    Window* main = nullptr;
};

// How many pixels of a row of the window, as the display shows it, are not this colour.
int pixels_unlike(GtkWindow* window, int row, const guint8 (&rgb)[3]) {
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
    int width = gdk_window_get_width(gdk);
    auto shot = GObjectPtr<GdkPixbuf>::adopt(gdk_pixbuf_get_from_window(gdk, 0, row, width, 1));
    if (!shot) return 0;
    const guint8* p = gdk_pixbuf_read_pixels(shot.get());
    int step = gdk_pixbuf_get_n_channels(shot.get()), unlike = 0;
    for (int x = 0; x < width; ++x, p += step)
        if (std::abs(p[0] - rgb[0]) > 8 || std::abs(p[1] - rgb[1]) > 8 ||
            std::abs(p[2] - rgb[2]) > 8)
            ++unlike;
    return unlike;
}

// Counts `object`'s finalization: its data is dropped only once the last reference
// is (a weak reference would fire already when GTK destroys the widget), so a window
// of the host still held keeps its view and GTK window from counting.
void count_when_freed(gpointer object, int& counter) {
    g_object_set_data_full(G_OBJECT(object), "dv-test-freed", &counter,
                           [](gpointer c) { ++*static_cast<int*>(c); });
}

// A call handed to the loop from another thread, which GLib runs, throws: the fault is
// reported with the place of its callback, and the loop goes on with the next call.
TEST_F(Host, ACallOfTheLoopThatThrowsLeavesItRunning) {
    bool next_ran = false;
    ::testing::internal::CaptureStderr();
    std::thread([&] {
        App::on_main([] { throw std::runtime_error("réponse perdue"); });
        App::on_main([&] { next_ran = true; });
    }).join();
    EXPECT_TRUE(spin_until([&] { return next_ran; }));
    const std::string reported = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(reported.find("Erreur interne (gtk_platform.cpp:"), std::string::npos) << reported;
    EXPECT_NE(reported.find(") : réponse perdue\n"), std::string::npos) << reported;
}

TEST_F(Host, FiftyHallWindowsOpenedAndClosedLeaveNothingBehind) {
    int views_freed = 0, windows_freed = 0;
    for (int i = 0; i < 50; ++i) {
        auto made =
            call(*main, "plugin:webview|create_webview_window",
                 "({ options: { label: 'ecran-salle', url: '/?concoursId=1', visible: false } })");
        ASSERT_TRUE(made && made->ok) << (made ? made->value : "no answer");
        auto& hall = static_cast<GtkWebWindow&>(*app->find_window("ecran-salle"));
        count_when_freed(hall.view(), views_freed);
        count_when_freed(hall.gtk(), windows_freed);
        ASSERT_TRUE(loaded(hall));
        auto destroyed = call(*main, "plugin:window|destroy", "({ label: 'ecran-salle' })");
        ASSERT_TRUE(destroyed && destroyed->ok);
        ASSERT_EQ(app->find_window("ecran-salle"), nullptr);
    }
    EXPECT_TRUE(spin_until([&] { return views_freed == 50 && windows_freed == 50; }))
        << views_freed << " web views and " << windows_freed << " windows freed of 50";
}

TEST_F(Host, ADialogWhoseWindowClosesAnswersAsCancelled) {
    auto made = call(*main, "plugin:webview|create_webview_window",
                     "({ options: { label: 'ecran-salle', url: '/', visible: true } })");
    ASSERT_TRUE(made && made->ok);
    Window& hall = *app->find_window("ecran-salle");
    ASSERT_TRUE(loaded(hall));
    auto picked = call(hall, "plugin:dialog|open", "({ options: { title: 'Importer' } })", false);
    ASSERT_FALSE(picked.has_value());  // the native dialog is open
    hall.destroy();
    // Its dialog goes with it; the page's promise is settled as a cancel, not left pending.
    ASSERT_TRUE(spin_until([&] { return picked.has_value(); }));
    EXPECT_TRUE(picked->ok);
    EXPECT_EQ(picked->value, "null");
}

TEST_F(Host, ShowAnswersOnceTheHiddenWindowsPageHasDrawn) {
    auto made = call(
        *main, "plugin:webview|create_webview_window",
        "({ options: { label: 'later', url: '/', visible: false, backgroundColor: '#f5f5f5' } })");
    ASSERT_TRUE(made && made->ok);
    auto& w = static_cast<GtkWebWindow&>(*app->find_window("later"));
    EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(w.gtk())));
    auto shown = call(*main, "plugin:window|show", "({ label: 'later' })");
    ASSERT_TRUE(shown && shown->ok);
    EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(w.gtk())));
    EXPECT_FALSE(webkit_web_view_is_loading(w.view()));
    // At the answer the display already shows the page's frame: its title bar
    // across the top, not the background colour.
    const guint8 background[3] = {0xf5, 0xf5, 0xf5};
    int width = gtk_widget_get_allocated_width(GTK_WIDGET(w.gtk()));
    EXPECT_GT(pixels_unlike(w.gtk(), 15, background), width / 2);
    // A second show of a shown window answers at once.
    auto again = call(*main, "plugin:window|show", "({ label: 'later' })", false);
    EXPECT_TRUE(again.has_value());
}

// A window destroyed while its show still waits, at any moment of that wait:
// nothing of it is left to the loop, and GLib has nothing to warn about.
TEST_F(Host, AWindowDestroyedWhileItsShowWaitsLeavesNoWarning) {
    int warnings = 0;
    const guint handler = g_log_set_handler(
        "GLib-GObject", static_cast<GLogLevelFlags>(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_CRITICAL),
        +[](const gchar*, GLogLevelFlags, const gchar* message, gpointer count) {
            ++*static_cast<int*>(count);
            ADD_FAILURE() << message;
        },
        &warnings);
    for (int wait = 0; wait < 60; ++wait) {
        auto made =
            call(*main, "plugin:webview|create_webview_window",
                 "({ options: { label: 'ecran-salle', url: '/?concoursId=1', visible: false } })");
        ASSERT_TRUE(made && made->ok);
        Window& hall = *app->find_window("ecran-salle");
        ASSERT_TRUE(loaded(hall));
        auto shown = call(*main, "plugin:window|show", "({ label: 'ecran-salle' })", false);
        for (int i = 0; i < wait * 2 && !shown; ++i) g_main_context_iteration(nullptr, TRUE);
        hall.destroy();
        EXPECT_TRUE(spin_until([&] { return shown.has_value(); }))
            << "the show answers once its window is gone";
        ASSERT_TRUE(spin_until([&] { return app->find_window("ecran-salle") == nullptr; }));
    }
    spin_until([] { return !g_main_context_pending(nullptr); });
    g_log_remove_handler("GLib-GObject", handler);
    EXPECT_EQ(warnings, 0);
}

}  // namespace
}  // namespace dv::desktop
