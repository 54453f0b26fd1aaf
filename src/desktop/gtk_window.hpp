// Inside the GTK layer: the window type.
#pragma once

#include "desktop/gobject_ptr.hpp"
#include "desktop/gtk_host.hpp"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace dv::desktop {

class GtkWebWindow final : public Window {
  public:
    // related: a view whose web process the new view shares, or null.
    GtkWebWindow(const WindowOptions& options, WindowEvents& events, WebKitWebContext* context,
                 WebKitWebView* related, bool automation, const std::string& default_title);
    ~GtkWebWindow() override;

    void add_script(const std::string& source);
    void load(const std::string& address);
    GtkWindow* gtk() const { return gtk_.get(); }
    WebKitWebView* view() const { return view_.get(); }

    bool page_is_local() const override;
    void run_script(const std::string& source) override;
    void maximize() override;
    void unmaximize() override;
    bool is_maximized() const override;
    void minimize() override;
    void show(Window* asked_by, std::function<void()> shown) override;
    void hide() override;
    void focus() override;
    bool is_visible() const override;
    void bring_forward() override;
    void destroy() override;
    void set_fullscreen(bool on) override;
    void move_to(double x, double y) override;
    void resize_to(double width, double height) override;
    bool start_dragging() override;

  private:
    // A signal of one of its objects, the window as the handler's data.
    template <class F, class G = NoFault>
    void connect(gpointer object, const char* signal, F handler, G on_fault = {},
                 std::source_location at = std::source_location::current()) {
        g_signal_connect(object, signal, G_CALLBACK(edge(handler, on_fault, at)), this);
    }
    void connect_view_signals();
    void connect_window_signals();
    void apply_size_hints() const;
    std::optional<LogicalArea> work_area() const;
    int scale() const;
    void map_then_wait_for_frame();
    void probe_page_frame();
    void reveal_page();
    void finish_show();
    void cancel_show_wait();
    void stop_watching_paints();
    bool release_asker();  // false: none was kept above

    WindowEvents& events_;
    GObjectPtr<GtkWindow> gtk_;
    GObjectPtr<WebKitWebView> view_;
    GObjectPtr<WebKitUserContentManager> content_;
    GObjectPtr<GCancellable> cancel_ = GObjectPtr<GCancellable>::adopt(g_cancellable_new());
    bool destroyed_ = false;
    bool loaded_ = false;

    // A show waiting for the page's first frame. While covered, the web view
    // is painted over in the background colour: its first frames may be
    // partial (a size still changing) or see-through.
    std::vector<std::function<void()>> show_callbacks_;
    bool show_waiting_ = false;
    bool frame_wait_started_ = false;
    bool covered_ = false;
    bool drawn_uncovered_ = false;  // the web view drew since the cover went
    guint deadline_ = 0;
    GObjectPtr<GtkWindow> kept_above_;  // the asking window, in front of this one meanwhile
    GdkRGBA background_{1, 1, 1, 1};
    GObjectPtr<GdkFrameClock> clock_;
    gulong after_paint_ = 0;

    // The last pointer press in the page: a drag starts from it.
    struct Press {
        guint button = 0;
        gint x_root = 0, y_root = 0;
        guint32 time = 0;
        bool valid = false;
    } last_press_;

    int last_width_ = 0, last_height_ = 0;    // physical, for resize notices
    int fixed_width_ = 0, fixed_height_ = 0;  // logical
    bool fullscreen_ = false;                 // no size hints while full screen
};

}  // namespace dv::desktop
