// The program: assembles the desktop application and hands the main thread
// to its event loop for the rest of the process's life.
#include "commands/router.hpp"
#include "desktop/app.hpp"
#include "desktop/app_config.hpp"
#include "main/file_size_limit.hpp"
#include "main/one_copy.hpp"
#include "main/setup_database.hpp"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace {

using dv::desktop::App;
using dv::desktop::AppConfig;

// The start-up task runs on the shared runtime while the main thread waits
// for it: no page is served and no command routed before the pool exists.
void setup_hook(App& app) {
    dv::SetupHost host{
        .emit = [&app](std::string_view event,
                       std::string_view payload) { app.emit(event, payload); },
        .register_state =
            [&app](std::shared_ptr<dv::db::DbPool> pool) { app.register_state(std::move(pool)); },
    };
    dv::run_startup_task([&host] { return dv::setup_database(host); });
}

// The commands' events, broadcast to every page; kept in the application's state
// registry, so that it lives as long as the application.
class PageEvents final : public dv::EventSink {
  public:
    explicit PageEvents(App& app) : app_(app) {}
    void emit(std::string_view event, std::string_view payload_json) override {
        app_.emit(event, payload_json);
    }

  private:
    App& app_;
};

// Every program command a page calls: the router starts it, or returns false for
// a name it does not know.
bool command_handler(App& app, std::string_view name, std::string args_json,
                     dv::desktop::Completion done) {
    dv::CommandContext ctx{.pool = app.state<dv::db::DbPool>(),
                           .events = app.state<PageEvents>().get()};
    return dv::route_command(ctx, name, std::move(args_json), std::move(done));
}

struct ConfigThread {
    std::optional<std::expected<AppConfig, std::string>> result;
    bool faulted = false;
};

// The configuration is built on a thread with an 8 MiB stack while the main
// thread waits.
std::expected<AppConfig, std::string> build_config_on_big_stack() {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 8u * 1024u * 1024u);
    ConfigThread state;
    pthread_t thread;
    int rc = pthread_create(
        &thread, &attr,
        +[](void* data) -> void* {
            auto* s = static_cast<ConfigThread*>(data);
            try {
                s->result = dv::desktop::build_app_config();
            } catch (...) {
                s->faulted = true;
            }
            return nullptr;
        },
        &state);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        std::fprintf(stderr, "unable to create thread with 8MiB stack: %s\n", std::strerror(rc));
        std::fflush(stderr);
        std::_Exit(101);
    }
    pthread_join(thread, nullptr);
    if (state.faulted || !state.result) {
        std::fprintf(stderr, "la configuration générée a échoué pendant sa création\n");
        std::fflush(stderr);
        std::_Exit(101);
    }
    return std::move(*state.result);
}

[[noreturn]] void run_application(bool automation, std::shared_ptr<dv::os::FolderGuard> guard) {
    dv::desktop::AppBuilder builder;
    builder.plugin(dv::desktop::make_updater_plugin())
        .plugin(dv::desktop::make_opener_plugin(true))
        .plugin(dv::desktop::make_dialog_plugin())
        .setup(setup_hook)
        .commands(command_handler);

    auto config = build_config_on_big_stack();
    if (!config) {
        std::fprintf(stderr, "la configuration générée a échoué pendant sa création: %s\n",
                     config.error().c_str());
        std::fflush(stderr);
        std::_Exit(101);
    }
    auto app = builder.build(std::move(*config), {.automation = automation});
    if (!app) {
        std::fprintf(stderr, "Échec du démarrage de l’application: %s\n", app.error().c_str());
        std::fflush(stderr);
        std::_Exit(101);
    }
    (*app)->register_state(std::make_shared<PageEvents>(**app));
    (*app)->bring_forward_on_call(std::move(guard), {"main", "splash"});
    (*app)->run();
}

}  // namespace

int main(int argc, char** argv) {
    dv::let_file_size_limit_fail_writes();
    // Before anything else, so that a second start opens no window at all: one
    // copy of the program per data folder. Held (its lock and socket open) until
    // the process ends.
    std::shared_ptr<dv::os::FolderGuard> guard;
    // A folder that cannot be found or made is the start-up task's to report.
    if (auto folder = dv::make_data_folder()) {
        auto start = dv::start_on_data_folder(*folder);
        for (const std::string& line : start.lines) std::fprintf(stderr, "%s\n", line.c_str());
        std::fflush(stderr);
        if (start.exit_code) std::_Exit(*start.exit_code);
        guard = std::move(start.guard);
    }
    bool automation = false;
    for (int i = 1; i < argc; ++i)
        if (std::string_view(argv[i]) == "--automation") automation = true;
    try {
        run_application(automation, std::move(guard));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "erreur inattendue\n");
    }
    std::fflush(stderr);
    std::_Exit(101);
}
