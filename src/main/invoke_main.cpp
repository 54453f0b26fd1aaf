// donnevale-invoke [--data-dir DIR] COMMAND [JSON_ARGS]
//
// Runs the start-up task, routes one command as a page would, prints every
// event emitted ("event <name> <payload>") and then "ok <answer JSON>" or
// "err <error JSON string>". Exit code 0 for ok, 1 for err, 2 for a bad
// command line, 101 when start-up fails.

#include "calls/refusal.hpp"
#include "commands/router.hpp"
#include "json/json.hpp"
#include "main/file_size_limit.hpp"
#include "main/setup_database.hpp"

#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace {

// Serialises whole output lines, because event callbacks and the command's answer may print from
// threads other than main.
std::mutex out_mutex;

void print_line(const std::string& line) {
    std::lock_guard lock(out_mutex);
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    // Flushed after every line so a process reading the pipe sees each event as soon as it is
    // emitted.
    std::fflush(stdout);
}

void print_event(std::string_view event, std::string_view payload) {
    std::string line = "event ";
    line.append(event);
    line += ' ';
    line.append(payload);
    print_line(line);
}

class PrintingSink : public dv::EventSink {
  public:
    void emit(std::string_view event, std::string_view payload_json) override {
        print_event(event, payload_json);
    }
};

int usage() {
    std::fputs("usage: donnevale-invoke [--data-dir DIR] COMMAND [JSON_ARGS]\n", stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    dv::let_file_size_limit_fail_writes();
    std::optional<std::string> data_dir;
    std::optional<std::string> command;
    std::optional<std::string> args_json;
    for (int i = 1; i < argc; ++i) {
        std::string_view a = argv[i];
        // --data-dir is an option only before COMMAND; after it, the word is taken as JSON_ARGS,
        // so "cmd --data-dir x" ends in usage.
        if (a == "--data-dir" && !command) {
            if (i + 1 >= argc) return usage();
            data_dir = argv[++i];
        } else if (!command) {
            command = std::string(a);
        } else if (!args_json) {
            args_json = std::string(a);
        } else {
            return usage();
        }
    }
    if (!command) return usage();

    dv::SetupHost host;
    host.emit = [](std::string_view event, std::string_view payload) {
        print_event(event, payload);
    };
    // The pool is not kept through this hook; the commands get it from what run_startup_task
    // returns.
    host.register_state = [](std::shared_ptr<dv::db::DbPool>) {};
    dv::SetupOptions options;
    if (data_dir) {
        // The given folder stands for the local application-data folder.
        dv::EnvLookup real = dv::process_environment();
        std::string dir = *data_dir;
        // Only LOCALAPPDATA is replaced, so local_app_data_root takes its first branch with DIR,
        // still subject to the UTF-8 check; every other name reads the real environment.
        options.env = [real, dir](const char* name) -> std::optional<std::string> {
            if (std::strcmp(name, "LOCALAPPDATA") == 0) return dir;
            return real(name);
        };
    }
    auto pool = dv::run_startup_task([&] { return dv::setup_database(host, options); });

    PrintingSink sink;
    dv::CommandContext ctx{.pool = pool, .events = &sink};

    std::mutex m;
    std::condition_variable cv;
    std::optional<std::pair<bool, std::string>> answer;
    // Without JSON_ARGS the command receives the empty object "{}".
    const bool routed =
        dv::route_command(ctx, *command, args_json.value_or("{}"), [&](bool ok, std::string json) {
            std::lock_guard lock(m);
            answer.emplace(ok, std::move(json));
            cv.notify_one();
        });
    // The name was not routed; its error text is quoted as a JSON string, in the same form as the
    // errors the callback delivers.
    if (!routed) {
        std::string text;
        dv::json::append_compact_string(text, dv::unknown_command_text(*command));
        print_line("err " + text);
        return 1;
    }
    std::unique_lock lock(m);
    // The predicate returns at once when the answer was set before the wait began, including from
    // inside route_command itself, so no notification is lost.
    cv.wait(lock, [&] { return answer.has_value(); });
    print_line((answer->first ? "ok " : "err ") + answer->second);
    return answer->first ? 0 : 1;
}
