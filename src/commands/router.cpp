/*
 * Maps each command name to a runner that reads its JSON arguments into the record its function
 * takes and then calls it. route_command looks the name up in a constant table and, when it is
 * found, queues the work on the shared task runtime. The worker parses the arguments, checks for a
 * database pool, runs the command with any exception turned into an error answer, and hands the
 * result to the completion. The same table also serves the name check and the list of names.
 */
#include "commands/router.hpp"

#include "commands/command.hpp"
#include "commands/concours.hpp"
#include "commands/import_export.hpp"
#include "commands/parametres.hpp"
#include "commands/participants.hpp"
#include "commands/participants_file.hpp"
#include "commands/parties.hpp"
#include "commands/tables.hpp"
#include "runtime/task_runtime.hpp"

#include <array>
#include <exception>
#include <utility>

namespace dv {

namespace {

// The record of arguments that a command takes.
template <class F>
struct ArgsOf;
// Only plain function pointers of the command shape match, so listing a function with any other
// signature in kCommands fails to compile.
template <class A>
struct ArgsOf<CommandReply (*)(const CommandContext&, const A&)> {
    using type = A;
};

using Runner = CommandReply (*)(const CommandContext& ctx, std::string_view name,
                                const json::Value& args);

// Reads the command's arguments, then runs it.
template <auto F>
CommandReply run(const CommandContext& ctx, std::string_view name, const json::Value& args) {
    // The record type comes from F's own parameter, so a table entry needs no separate argument
    // type.
    auto a = read_command_args<typename ArgsOf<decltype(F)>::type>(name, args);
    // A record that cannot be read is returned as its error text as it stands, not through
    // reply_error.
    if (!a) return std::unexpected(std::move(a.error()));
    return F(ctx, *a);
}

struct Entry {
    std::string_view name;
    Runner run;
};

// Lookup is a linear scan with whole, byte-for-byte matches, so the order here sets only the order
// of registered_command_names.
constexpr auto kCommands = std::to_array<Entry>({
    {"get_setting_command", &run<&get_setting_command>},
    {"set_setting_command", &run<&set_setting_command>},
    {"reset_settings_command", &run<&reset_settings_command>},
    {"list_concours", &run<&list_concours_command>},
    {"count_concours", &run<&count_concours_command>},
    {"get_concours", &run<&get_concours_command>},
    {"get_concours_name", &run<&get_concours_name_command>},
    {"create_concours", &run<&create_concours_command>},
    {"update_concours", &run<&update_concours_command>},
    {"delete_concours", &run<&delete_concours_command>},
    {"lock_concours", &run<&lock_concours_command>},
    {"get_participants", &run<&get_participants_command>},
    {"add_participant", &run<&add_participant_command>},
    {"update_participant", &run<&update_participant_command>},
    {"update_participant_lot", &run<&update_participant_lot_command>},
    {"delete_participant", &run<&delete_participant_command>},
    {"create_parties", &run<&create_parties_command>},
    {"get_parties", &run<&get_parties_command>},
    {"get_partie", &run<&get_partie_command>},
    {"set_etat_partie", &run<&set_etat_partie_command>},
    {"effectuer_tirage", &run<&effectuer_tirage_command>},
    {"can_finalize_partie", &run<&can_finalize_partie_command>},
    {"get_classement_partie", &run<&get_classement_partie_command>},
    {"get_tables", &run<&get_tables_command>},
    {"get_table", &run<&get_table_command>},
    {"create_tables_for_partie", &run<&create_tables_for_partie_command>},
    {"update_table_score", &run<&update_table_score_command>},
    {"export_concours", &run<&export_concours_command>},
    {"import_concours", &run<&import_concours_command>},
    {"export_participants", &run<&export_participants_command>},
    {"import_participants", &run<&import_participants_command>},
});

// Built at compile time from kCommands, so the span returned by registered_command_names points at
// storage that lasts as long as the program.
constexpr auto kNames = [] {
    std::array<std::string_view, kCommands.size()> names{};
    for (std::size_t i = 0; i < kCommands.size(); ++i) names[i] = kCommands[i].name;
    return names;
}();

// Together with kLongest this gives a cheap length bound: a name shorter than every entry or
// longer than every entry cannot match, so the scan is skipped.
constexpr std::size_t kShortest = [] {
    std::size_t n = SIZE_MAX;
    for (const auto& e : kCommands) n = e.name.size() < n ? e.name.size() : n;
    return n;
}();
constexpr std::size_t kLongest = [] {
    std::size_t n = 0;
    for (const auto& e : kCommands) n = e.name.size() > n ? e.name.size() : n;
    return n;
}();

Runner find_command(std::string_view name) {
    // For example, an empty name is refused here without a single string comparison.
    if (name.size() < kShortest || name.size() > kLongest) return nullptr;
    for (const auto& e : kCommands) {
        if (e.name == name) return e.run;
    }
    return nullptr;
}

CommandReply run_command(Runner runner, const CommandContext& ctx, std::string_view name,
                         std::string_view args_json) {
    // The JSON text is parsed before the pool check, so a malformed call gets its parse error even
    // when no database is available.
    auto args = read_arguments(name, args_json);
    if (!args) return std::unexpected(std::move(args.error()));
    if (!ctx.pool) return reply_error("Base de données non disponible");
    // Anything a command throws becomes an error answer, including the std::exception message when
    // there is one, so no exception reaches the worker.
    try {
        return runner(ctx, name, *args);
    } catch (const std::exception& e) {
        return reply_error(std::string("Erreur interne: ") + e.what());
    } catch (...) {
        return reply_error("Erreur interne");
    }
}

}  // namespace

bool is_registered_command(std::string_view name) {
    return find_command(name) != nullptr;
}

std::span<const std::string_view> registered_command_names() {
    return kNames;
}

bool route_command(const CommandContext& ctx, std::string_view name, std::string args_json,
                   Completion done) {
    Runner runner = find_command(name);
    if (runner == nullptr) return false;
    // ctx is copied so the task holds its own share of the pool. The name is copied into a string
    // because the caller's view need not live until the task runs. The argument text is moved in.
    TaskRuntime::shared().spawn([runner, ctx, name = std::string(name), args = std::move(args_json),
                                 done = std::move(done)] {
        CommandReply reply = run_command(runner, ctx, name, args);
        // Without a completion the command still runs, and its answer is dropped.
        if (!done) return;
        if (reply) {
            done(true, std::move(*reply));
        } else {
            // The error text is written as a JSON string literal, so done receives JSON text on
            // failure as well.
            std::string text;
            json::append_compact_string(text, reply.error());
            done(false, std::move(text));
        }
    });
    // True means only that the task was queued, not that the command succeeded.
    return true;
}

}  // namespace dv
