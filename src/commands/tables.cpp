/*
 * Table commands over the tables service. Reads answer with the tables as JSON text, and changes
 * answer null or the error's display text.
 */
#include "commands/tables.hpp"

#include "commands/reply.hpp"
#include "services/tables_service.hpp"

namespace dv {

CommandReply get_tables_command(const CommandContext& ctx, const PartieIdArg& a) {
    auto list = get_tables_by_partie(*ctx.pool, a.partie_id);
    if (!list) return reply_error(list.error());
    return to_json_text(std::span<const Table>(*list));
}

CommandReply get_table_command(const CommandContext& ctx, const IdArg& a) {
    auto t = get_table_by_id(*ctx.pool, a.id);
    if (!t) return reply_error(t.error());
    return to_json_text(*t);
}

CommandReply create_tables_for_partie_command(const CommandContext& ctx,
                                              const CreateTablesArgs& a) {
    // Both the tournament id and the round id go to insert_tables together with the full list from
    // the call.
    return reply_done(insert_tables(*ctx.pool, a.concours_id, a.partie_id, a.tables));
}

CommandReply update_table_score_command(const CommandContext& ctx, const UpdateTableScoreArgs& a) {
    // Either score may be empty; each is passed on as an optional.
    return reply_done(update_table_score(*ctx.pool, a.id, a.score_a, a.score_b));
}

}  // namespace dv
