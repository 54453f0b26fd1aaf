#include "main/setup_database.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <system_error>
#include <vector>

#include "db/migrate.hpp"
#include "json/json.hpp"
#include "os/error_text.hpp"
#include "runtime/task_runtime.hpp"
#include "services/parametres_service.hpp"

namespace dv {
namespace {

std::unexpected<StartupFailure> fail(std::string message, std::string cause) {
    return std::unexpected(StartupFailure{std::move(message), std::move(cause)});
}

// Creates an empty file for its owner alone when none is there; never truncates
// and follows no link: an existing file (or anything else standing at the path)
// is left for the opening to judge.
std::expected<void, std::string> create_file_if_missing(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0600);
    if (fd < 0) {
        const int err = errno;
        if (err == EEXIST) return {};
        return std::unexpected(os::error_text(err));
    }
    ::close(fd);
    return {};
}

// Makes `folder` with every missing parent, each for its owner alone (0700): what
// the program keeps there is the organiser's. A folder that exists keeps its mode,
// so that one shared on purpose stays shared. 0, or the error number.
int make_private_folders(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> missing;
    for (std::filesystem::path p = folder; !p.empty(); p = p.parent_path()) {
        struct stat st {};
        if (::stat(p.c_str(), &st) == 0) break;  // what it is, the caller checks
        if (errno != ENOENT) return errno;
        missing.push_back(p);
        if (p == p.parent_path()) break;
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it)
        if (::mkdir(it->c_str(), 0700) != 0 && errno != EEXIST) return errno;
    return 0;
}

// SQLite opens any file lazily: read its header now so that a file which is
// not a database stops the start instead of failing every later command. A
// lock held by another program is no such fault: the migrations meet it next
// and report it.
std::expected<void, db::DbError> check_readable(const db::DbPool& pool) {
    auto conn = pool.acquire();
    if (!conn) return std::unexpected(std::move(conn.error()));
    auto r = (*conn)->query_one("SELECT count(*) FROM sqlite_master",
                                [](const db::Row& row) { return row.get_i64("count(*)"); });
    if (!r) {
        const int primary = r.error().code() & 0xFF;
        if (r.error().kind() == db::DbError::Kind::Engine &&
            (primary == 5 /* SQLITE_BUSY */ || primary == 6 /* SQLITE_LOCKED */))
            return {};
        return std::unexpected(std::move(r.error()));
    }
    return {};
}

void write_error_line(std::string_view line) {
    std::string out(line);
    out += '\n';
    std::fwrite(out.data(), 1, out.size(), stderr);
    std::fflush(stderr);
}

}  // namespace

std::expected<std::string, StartupFailure> make_data_folder(const SetupOptions& options) {
    const char sep = options.separator;
    auto root = local_app_data_root(options.env, sep);
    if (!root) return fail("Impossible de récupérer LOCALAPPDATA", root.error().cause);
    std::string folder = data_folder_path(*root, sep);
    if (const int err = make_private_folders(folder))
        return fail("Impossible de créer le dossier db", os::error_text(err));
    // Something that is not a folder may already stand at the last component.
    std::error_code ec;
    if (!std::filesystem::is_directory(std::filesystem::path(folder), ec))
        return fail("Impossible de créer le dossier db", os::error_text(ENOTDIR));
    return folder;
}

std::expected<std::shared_ptr<db::DbPool>, StartupFailure> setup_database(
    const SetupHost& host, const SetupOptions& options) {
    const char sep = options.separator;

    auto made_folder = make_data_folder(options);
    if (!made_folder) return std::unexpected(std::move(made_folder.error()));
    const std::string& folder = *made_folder;

    // belote.db in it, created empty when missing (an existing file is kept as it is).
    const std::string file = database_file_path(folder, sep);
    if (auto made = create_file_if_missing(file); !made)
        return fail("Impossible de créer le fichier belote.db", made.error());

    // The pool, with one connection opened now and kept idle for the first commands;
    // the file must read as a database before the start goes on.
    const std::string url = "sqlite://" + file;
    auto pool = db::DbPool::connect(url);
    if (!pool) return fail("Impossible d\u2019ouvrir SQLite", pool.error().message());
    if (auto ok = check_readable(*pool); !ok)
        return fail("Impossible d\u2019ouvrir SQLite", ok.error().message());
    auto shared = std::make_shared<db::DbPool>(std::move(*pool));

    // The schema brought up to date: a failure is reported and the start goes on.
    if (auto m = db::run_migrations(*shared); !m) {
        const std::string line = "Migration error: " + m.error().message();
        if (options.report)
            options.report(line);
        else
            write_error_line(line);
    }

    // The colour theme, set to "default" where none is stored; any failure leaves "default".
    std::string theme = "default";
    if (auto t = get_setting_or_init(*shared, "theme", "default", std::string_view("enum")))
        theme = std::move(*t);

    // The theme told to the pages (theme:init).
    if (host.emit) {
        std::string payload;
        json::append_compact_string(payload, theme);
        host.emit("theme:init", payload);
    }

    // The pool handed to the application, which gives it to every command.
    if (host.register_state) host.register_state(shared);
    return shared;
}

void exit_on_startup_failure(const StartupFailure& failure) {
    write_error_line(failure.text());
    // No static destructors: pool and runtime threads may still be running.
    std::_Exit(101);
}

std::shared_ptr<db::DbPool> run_startup_task(std::function<StartupOutcome()> task) {
    // Shared with the task: the promise must outlive whichever side ends last.
    auto done = std::make_shared<std::promise<StartupOutcome>>();
    auto outcome = done->get_future();
    TaskRuntime::shared().spawn([done, task = std::move(task)] {
        StartupOutcome result = fail("Échec du démarrage", "erreur inattendue");
        try {
            result = task();
        } catch (const std::exception& e) {
            result = fail("Échec du démarrage", e.what());
        } catch (...) {
        }
        done->set_value(std::move(result));
    });
    auto result = outcome.get();
    if (!result) exit_on_startup_failure(result.error());
    return std::move(*result);
}

}  // namespace dv
