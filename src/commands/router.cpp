#include "commands/router.hpp"

#include "commands/command.hpp"
#include "commands/concours.hpp"
#include "commands/import_export.hpp"
#include "commands/parametres.hpp"
#include "commands/participants.hpp"
#include "commands/parties.hpp"
#include "commands/tables.hpp"
#include "runtime/task_runtime.hpp"

#include <array>
#include <exception>
#include <utility>

namespace dv {

namespace {

struct Entry {
    std::string_view name;
    CommandFn fn;
};

constexpr std::array<Entry, 31> kCommands{{
    {"get_setting_command", &get_setting_command},
    {"set_setting_command", &set_setting_command},
    {"reset_settings_command", &reset_settings_command},
    {"list_concours", &list_concours_command},
    {"count_concours", &count_concours_command},
    {"get_concours", &get_concours_command},
    {"get_concours_name", &get_concours_name_command},
    {"create_concours", &create_concours_command},
    {"update_concours", &update_concours_command},
    {"delete_concours", &delete_concours_command},
    {"lock_concours", &lock_concours_command},
    {"get_participants", &get_participants_command},
    {"add_participant", &add_participant_command},
    {"update_participant", &update_participant_command},
    {"update_participant_lot", &update_participant_lot_command},
    {"delete_participant", &delete_participant_command},
    {"create_parties", &create_parties_command},
    {"get_parties", &get_parties_command},
    {"get_partie", &get_partie_command},
    {"set_etat_partie", &set_etat_partie_command},
    {"effectuer_tirage", &effectuer_tirage_command},
    {"can_finalize_partie", &can_finalize_partie_command},
    {"get_classement_partie", &get_classement_partie_command},
    {"get_tables", &get_tables_command},
    {"get_table", &get_table_command},
    {"create_tables_for_partie", &create_tables_for_partie_command},
    {"update_table_score", &update_table_score_command},
    {"export_concours", &export_concours_command},
    {"import_concours", &import_concours_command},
    {"export_participants", &export_participants_command},
    {"import_participants", &import_participants_command},
}};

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

CommandFn find_command(std::string_view name) {
    if (name.size() < kShortest || name.size() > kLongest) return nullptr;
    for (const auto& e : kCommands) {
        if (e.name == name) return e.fn;
    }
    return nullptr;
}

CommandReply run_command(CommandFn fn, const CommandContext& ctx, std::string_view name,
                         std::string_view args_json) {
    auto args = read_arguments(name, args_json);
    if (!args) return std::unexpected(std::move(args.error()));
    if (!ctx.pool) return reply_error("Base de données non disponible");
    try {
        return fn(ctx, *args);
    } catch (const std::exception& e) {
        return reply_error(std::string("Erreur interne: ") + e.what());
    } catch (...) {
        return reply_error("Erreur interne");
    }
}

}  // namespace

std::expected<json::Value, std::string> read_arguments(std::string_view name, std::string_view text) {
    const auto invalid_call = [&](std::string_view reason) {
        std::string s = "invalid args for command `";
        s.append(name);
        s += "`: ";
        s.append(reason);
        return s;
    };
    std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return json::Value::object();
    // Repeated keys are kept: a record argument refuses a repeated field.
    auto parsed = json::parse_keeping_repeated_keys(text);
    if (!parsed) return std::unexpected(invalid_call(parsed.error().message));
    if (parsed->is_null()) return json::Value::object();
    if (!parsed->is_object()) return std::unexpected(invalid_call("the arguments must be a JSON object"));
    return std::move(*parsed);
}

bool is_registered_command(std::string_view name) { return find_command(name) != nullptr; }

bool route_command(const CommandContext& ctx, std::string_view name, std::string args_json,
                   Completion done) {
    CommandFn fn = find_command(name);
    if (fn == nullptr) return false;
    TaskRuntime::shared().spawn(
        [fn, ctx, name = std::string(name), args = std::move(args_json), done = std::move(done)] {
            CommandReply reply = run_command(fn, ctx, name, args);
            if (!done) return;
            if (reply) {
                done(true, std::move(*reply));
            } else {
                std::string text;
                json::append_compact_string(text, reply.error());
                done(false, std::move(text));
            }
        });
    return true;
}

}  // namespace dv
