#include "commands/concours.hpp"

#include "commands/reply.hpp"
#include "services/concours_service.hpp"

namespace dv {

CommandReply list_concours_command(const CommandContext& ctx, const ListConcoursArgs& a) {
    auto list = list_concours(*ctx.pool, a.limit);
    if (!list) return reply_error(list.error());
    return to_json_text(std::span<const Concours>(*list));
}

CommandReply count_concours_command(const CommandContext& ctx, const NoArgs&) {
    auto n = count_concours(*ctx.pool);
    if (!n) return reply_error(n.error());
    return std::to_string(*n);
}

CommandReply get_concours_command(const CommandContext& ctx, const IdArg& a) {
    auto c = get_concours_by_id(*ctx.pool, a.id);
    if (!c) return reply_error(c.error());
    return to_json_text(*c);
}

CommandReply get_concours_name_command(const CommandContext& ctx, const IdArg& a) {
    auto nom = get_concours_name(*ctx.pool, a.id);
    return reply_with(nom, [](const std::string& n) { return json::Value(n); });
}

CommandReply create_concours_command(const CommandContext& ctx, const CreateConcoursArgs& a) {
    if (auto refused = refuse_nb_parties(a.data.nb_parties)) return *refused;
    auto id = create_concours(*ctx.pool, a.data);
    if (!id) return reply_error(id.error());
    return std::to_string(*id);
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
