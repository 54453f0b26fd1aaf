#pragma once
// The start-up database task: finds (or makes) Donnevale/db/belote.db under
// the local application-data folder, opens the pool, applies the migrations,
// makes sure the theme setting exists, announces it with `theme:init` and
// registers the pool as the application state.

#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "db/pool.hpp"
#include "main/data_dir.hpp"

namespace dv {

// What the task needs of the application: broadcasting an event and keeping
// the state. The desktop layer supplies the real ones; tests supply their own.
struct SetupHost {
    // event name, payload as JSON text; a failure to emit is the host's to drop.
    std::function<void(std::string_view event, std::string_view payload_json)> emit;
    std::function<void(std::shared_ptr<db::DbPool> pool)> register_state;
};

// A fatal start-up failure: the French message and the underlying cause.
struct StartupFailure {
    std::string message;  // e.g. "Impossible de créer le dossier db"
    std::string cause;
    // "<message>: <cause>", the line written on the error output.
    std::string text() const { return message + ": " + cause; }
};

struct SetupOptions {
    EnvLookup env = process_environment();
    char separator = native_path_separator();
    // Where "Migration error: ..." lines go (the error output by default).
    std::function<void(std::string_view line)> report;
};

// The data folder, <local application-data folder>/Donnevale/db, made with every
// missing parent for its owner alone (an existing folder keeps its mode); the
// start-up's failure when it cannot be found or made. belote.db is made the same
// way (0600) by the task.
std::expected<std::string, StartupFailure> make_data_folder(const SetupOptions& options = {});

// Runs the task to its end on the calling thread (it blocks on the database).
// On success the pool has been registered through host.register_state and is
// returned too; on a fatal failure nothing is emitted or registered.
std::expected<std::shared_ptr<db::DbPool>, StartupFailure> setup_database(
    const SetupHost& host, const SetupOptions& options = {});

// Writes "<message>: <cause>" and a line end on the error output and ends the
// process with exit code 101. Both program entries end a failed start here.
[[noreturn]] void exit_on_startup_failure(const StartupFailure& failure);

using StartupOutcome = std::expected<std::shared_ptr<db::DbPool>, StartupFailure>;

// Runs `task` on the shared runtime while the calling thread waits for it, and
// gives the pool. Any failure, an exception included, ends the process through
// exit_on_startup_failure: a task that threw would otherwise never answer.
std::shared_ptr<db::DbPool> run_startup_task(std::function<StartupOutcome()> task);

}  // namespace dv
