#include "commands/tables.hpp"

#include "commands/reply.hpp"
#include "models/inputs.hpp"
#include "services/tables_service.hpp"

namespace dv {

CommandReply get_tables_command(const CommandContext& ctx, const json::Value& args) {
    CommandArgs a("get_tables", args);
    auto partie_id = a.required_i64("partieId");
    if (!partie_id) return reply_error(partie_id.error());
    auto list = get_tables_by_partie(*ctx.pool, *partie_id);
    if (!list) return reply_error(list.error());
    return to_json_text(std::span<const Table>(*list));
}

CommandReply get_table_command(const CommandContext& ctx, const json::Value& args) {
    CommandArgs a("get_table", args);
    auto id = a.required_i64("id");
    if (!id) return reply_error(id.error());
    auto t = get_table_by_id(*ctx.pool, *id);
    if (!t) return reply_error(t.error());
    return to_json_text(*t);
}

CommandReply create_tables_for_partie_command(const CommandContext& ctx, const json::Value& args) {
    CommandArgs a("create_tables_for_partie", args);
    auto concours_id = a.required_i64("concoursId");
    if (!concours_id) return reply_error(concours_id.error());
    auto partie_id = a.required_i64("partieId");
    if (!partie_id) return reply_error(partie_id.error());
    auto value = a.required_value("tables");
    if (!value) return reply_error(value.error());
    auto tables = table_inserts_from_json(**value);
    if (!tables) return reply_error(a.reject("tables", tables.error().message));
    return reply_done(insert_tables(*ctx.pool, *concours_id, *partie_id, *tables));
}

CommandReply update_table_score_command(const CommandContext& ctx, const json::Value& args) {
    CommandArgs a("update_table_score", args);
    auto id = a.required_i64("id");
    if (!id) return reply_error(id.error());
    auto score_a = a.optional_i64("scoreA");
    if (!score_a) return reply_error(score_a.error());
    auto score_b = a.optional_i64("scoreB");
    if (!score_b) return reply_error(score_b.error());
    return reply_done(update_table_score(*ctx.pool, *id, *score_a, *score_b));
}

}  // namespace dv
