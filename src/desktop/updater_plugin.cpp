// The update check and install of the splash page. The network work runs on
// the task runtime, never on the main thread.
#include "desktop/app.hpp"
#include "desktop/protocol.hpp"
#include "runtime/task_runtime.hpp"
#include "updater/updater.hpp"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <map>
#include <mutex>

namespace dv::desktop {

namespace {

// The updater's settings. Under --automation the end-to-end tests may point
// it at a server of their own; the key that checks installers stays the build's.
std::expected<updater::Config, std::string> config_of(const App& app) {
    // The test variables are read only under automation, and an empty one leaves the value from
    // the build's settings.
    auto config = updater::config_from_settings(app.config().updater_settings_json);
    if (config && app.automation()) {
        if (const char* at = std::getenv("DV_UPDATE_TEST_ENDPOINT"); at != nullptr && *at != '\0')
            config->endpoint = at;
        if (const char* ca = std::getenv("DV_UPDATE_TEST_CA"); ca != nullptr && *ca != '\0')
            config->ca_file = ca;
    }
    return config;
}

class UpdaterPlugin final : public Plugin {
  public:
    std::string_view area() const override { return "updater"; }

    bool handle(PluginCall& call) override {
        // The comma operator runs the handler, then yields true to say the call was taken; the
        // reply comes later.
        if (call.op == "check") return check(call), true;
        if (call.op == "download_and_install") return install(call), true;
        // The two separate steps are refused with a pointer to the combined operation; any unknown
        // op returns false.
        if (call.op == "download" || call.op == "install") {
            call.reply->error("Mise à jour : utiliser download_and_install");
            return true;
        }
        return false;
    }

  private:
    // Offers found by check, keyed by rid; mutex guards them because tasks write them while
    // install reads them. next starts at 1, the lowest rid install accepts.
    struct Shared {
        std::mutex mutex;
        std::map<std::int64_t, updater::Update> offered;
        std::int64_t next = 1;
    };

    void check(PluginCall& call) {
        auto config = config_of(call.app);
        if (!config) return call.reply->error(config.error());
        // None given, or none above 0: the usual wait.
        std::int64_t wait = 30000;
        if (call.args.has("timeout")) {
            auto ms = call.args.number("timeout");
            // A timeout at or below 0 keeps 30000; above 0 it is rounded, so 1500.6 waits 1501 ms;
            // a non-number or one past max_page_integer is refused.
            auto given = ms && *ms > 0 ? whole_number(*ms, 0, max_page_integer) : wait;
            if (!ms || !given) return call.reply->error("Mise à jour : délai d’attente invalide");
            wait = *given;
        }
        std::chrono::milliseconds timeout(wait);
        auto reply = call.reply;
        // The task holds its own copies of the reply and the offers, so it does not rely on call
        // while it runs.
        auto shared = shared_;
        TaskRuntime::shared().spawn([config = std::move(*config), timeout, reply, shared] {
            auto found = updater::check(config, timeout);
            if (!found) return reply->error(found.error());
            if (!*found) return reply->ok("null");
            std::int64_t rid;
            {
                std::lock_guard lock(shared->mutex);
                rid = shared->next++;
                shared->offered[rid] = **found;
            }
            std::string json = updater::to_json_text(**found);
            // The first character of the update's text is replaced by {"rid":N, so {"v":"2"} with
            // rid 3 becomes {"rid":3,"v":"2"}.
            reply->ok("{\"rid\":" + std::to_string(rid) + "," + json.substr(1));
        });
    }

    void install(PluginCall& call) {
        auto config = config_of(call.app);
        if (!config) return call.reply->error(config.error());
        auto number = call.args.number("rid");
        // A missing rid is no error here: it finds no offer and gets the no-update answer; a given
        // one must be a whole number of at least 1.
        auto rid = number ? whole_number(*number, 1, max_page_integer) : std::nullopt;
        if (number && !rid)
            return call.reply->error("Mise à jour : numéro de mise à jour invalide");
        std::optional<updater::Update> update;
        {
            // The offer is copied under the lock, so the download works on its own copy while
            // other checks add offers.
            std::lock_guard lock(shared_->mutex);
            if (rid) {
                auto it = shared_->offered.find(*rid);
                if (it != shared_->offered.end()) update = it->second;
            }
        }
        if (!update) return call.reply->error("Aucune mise à jour proposée");
        auto reply = call.reply;
        App* app = &call.app;
        TaskRuntime::shared().spawn(
            [config = std::move(*config), update = std::move(*update), reply, app] {
                auto started = updater::download_and_install(config, update);
                if (!started) return reply->error(started.error());
                // The program ends only once the installer has started, from the main thread; a
                // failure is answered to the page and the program runs on.
                int code = started->exit_code;
                // The installer runs: the program ends at once, windows open or not.
                App::on_main([app, code] { app->exit_now(code); });
            });
    }

    std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
};

}  // namespace

std::unique_ptr<Plugin> make_updater_plugin() {
    return std::make_unique<UpdaterPlugin>();
}

}  // namespace dv::desktop
