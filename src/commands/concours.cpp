/*
 * Adapts tournament service calls to commands: each function takes the pool from the context and
 * arguments already read, calls one service function, and turns its result into a reply. Lists and
 * single records are written as JSON text; other results are handed to reply_value or reply_done.
 * Create and update first check the number of parties.
 */
#include "commands/concours.hpp"

#include "commands/parties.hpp"
#include "commands/reply.hpp"
#include "services/concours_service.hpp"

namespace dv {

// A failed listing becomes an error reply carrying the service's own text.
CommandReply list_concours_command(const CommandContext& ctx, const ListConcoursArgs& a) {
    auto list = list_concours(*ctx.pool, a.limit);
    if (!list) return reply_error(list.error());
    return to_json_text(std::span<const Concours>(*list));
}

CommandReply count_concours_command(const CommandContext& ctx, const NoArgs&) {
    return reply_value(count_concours(*ctx.pool));
}

CommandReply get_concours_command(const CommandContext& ctx, const IdArg& a) {
    auto c = get_concours_by_id(*ctx.pool, a.id);
    if (!c) return reply_error(c.error());
    return to_json_text(*c);
}

CommandReply get_concours_name_command(const CommandContext& ctx, const IdArg& a) {
    return reply_value(get_concours_name(*ctx.pool, a.id));
}

// The check runs before the insert, so a refused number of parties never reaches the pool; its
// reply is returned unchanged.
CommandReply create_concours_command(const CommandContext& ctx, const CreateConcoursArgs& a) {
    if (auto refused = refuse_nb_parties(a.data.nb_parties)) return *refused;
    return reply_value(create_concours(*ctx.pool, a.data));
}

CommandReply update_concours_command(const CommandContext& ctx, const UpdateConcoursArgs& a) {
    if (auto refused = refuse_nb_parties(a.data.nb_parties)) return *refused;
    return reply_done(update_concours(*ctx.pool, a.id, a.data));
}

CommandReply delete_concours_command(const CommandContext& ctx, const IdArg& a) {
    return reply_done(delete_concours(*ctx.pool, a.id));
}

CommandReply lock_concours_command(const CommandContext& ctx, const IdArg& a) {
    return reply_done(lock_concours(*ctx.pool, a.id));
}

}  // namespace dv
