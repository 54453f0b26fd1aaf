// Opens addresses in the system's default application, within the opener's
// address scope.
#include "desktop/gobject_ptr.hpp"
#include "desktop/gtk_host.hpp"
#include "desktop/page_scripts.hpp"
#include "desktop/protocol.hpp"

namespace dv::desktop {

namespace {

// Answers two operations of the "opener" area. Each one it handles gets a reply, either here or in
// launch, so handle returns true on every such path.
class OpenerPlugin final : public Plugin {
  public:
    explicit OpenerPlugin(bool link_clicks) : link_clicks_(link_clicks) {}
    std::string_view area() const override { return "opener"; }
    // The link-click script is offered only when the plugin was made with link_clicks set;
    // otherwise pages get no script from it.
    std::vector<std::string> page_scripts() const override {
        if (!link_clicks_) return {};
        return {std::string(link_click_script())};
    }

    bool handle(PluginCall& call) override {
        if (call.op == "open_url") {
            // A missing "url" becomes the empty string. opener_allows refuses it unless a scope
            // pattern is made only of '*'.
            std::string url = call.args.string("url").value_or("");
            if (!opener_allows(call.app.config().permissions, url)) {
                call.reply->error("Not allowed to open url " + url);
                return true;
            }
            launch(url, call);
            return true;
        }
        if (call.op == "reveal_item_in_dir") {
            std::string path = call.args.string("path").value_or("");
            // The path must be absolute and must already exist; a relative or missing path gets a
            // refusal reply.
            if (path.empty() || !g_path_is_absolute(path.c_str()) ||
                !g_file_test(path.c_str(), G_FILE_TEST_EXISTS)) {
                call.reply->error("Affichage du dossier refusé : " + path);
                return true;
            }
            // What gets opened is the parent directory as a file URI, so the default handler shows
            // the containing folder.
            GCharPtr dir(g_path_get_dirname(path.c_str()));
            launch(take_string(g_filename_to_uri(dir.get(), nullptr, nullptr)), call);
            return true;
        }
        // For any other op, false tells the caller this plugin did not handle the call.
        return false;
    }

  private:
    // Launches through the default display's launch context. On failure, the GError message (when
    // set) goes into the error reply; on success, the reply value is the JSON text null.
    static void launch(const std::string& uri, PluginCall& call) {
        GError* e = nullptr;
        auto ctx = GObjectPtr<GdkAppLaunchContext>::adopt(
            gdk_display_get_app_launch_context(gdk_display_get_default()));
        gboolean ok =
            g_app_info_launch_default_for_uri(uri.c_str(), G_APP_LAUNCH_CONTEXT(ctx.get()), &e);
        // GErrorPtr takes the error so it is freed on both the success and the failure path.
        GErrorPtr error(e);
        if (!ok)
            return call.reply->error("Ouverture impossible de " + uri + " : " +
                                     (error ? error->message : "erreur inconnue"));
        call.reply->ok("null");
    }
    bool link_clicks_;
};

}  // namespace

std::unique_ptr<Plugin> make_opener_plugin(bool link_clicks) {
    return std::make_unique<OpenerPlugin>(link_clicks);
}

}  // namespace dv::desktop
