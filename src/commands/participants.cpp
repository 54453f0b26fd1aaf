#include "commands/participants.hpp"

#include "commands/reply.hpp"
#include "services/participants_service.hpp"

namespace dv {

CommandReply get_participants_command(const CommandContext& ctx, const json::Value& args) {
    CommandArgs a("get_participants", args);
    auto concours_id = a.required_i64("concoursId");
    if (!concours_id) return reply_error(concours_id.error());
    auto list = get_participants_by_concours(*ctx.pool, *concours_id);
    if (!list) return reply_error(list.error());
    return to_json_text(std::span<const Participant>(*list));
}

CommandReply add_participant_command(const CommandContext& ctx, const json::Value& args) {
    CommandArgs a("add_participant", args);
    auto concours_id = a.required_i64("concoursId");
    if (!concours_id) return reply_error(concours_id.error());
    auto numero = a.required_i64("numero");
    if (!numero) return reply_error(numero.error());
    auto nom = a.optional_text("nom");
    if (!nom) return reply_error(nom.error());
    auto joueur1 = a.optional_text("joueur1");
    if (!joueur1) return reply_error(joueur1.error());
    auto joueur2 = a.optional_text("joueur2");
    if (!joueur2) return reply_error(joueur2.error());
    return reply_done(add_participant(*ctx.pool, *concours_id, *numero, *nom, *joueur1, *joueur2));
}

CommandReply update_participant_command(const CommandContext& ctx, const json::Value& args) {
    CommandArgs a("update_participant", args);
    auto id = a.required_i64("id");
    if (!id) return reply_error(id.error());
    auto nom = a.optional_text("nom");
    if (!nom) return reply_error(nom.error());
    auto joueur1 = a.optional_text("joueur1");
    if (!joueur1) return reply_error(joueur1.error());
    auto joueur2 = a.optional_text("joueur2");
    if (!joueur2) return reply_error(joueur2.error());
    return reply_done(update_participant(*ctx.pool, *id, *nom, *joueur1, *joueur2));
}

CommandReply update_participant_lot_command(const CommandContext& ctx, const json::Value& args) {
    CommandArgs a("update_participant_lot", args);
    auto participant_id = a.required_i64("participantId");
    if (!participant_id) return reply_error(participant_id.error());
    auto lot = a.optional_text("lot");
    if (!lot) return reply_error(lot.error());
    return reply_done(update_participant_lot(*ctx.pool, *participant_id, *lot));
}

CommandReply delete_participant_command(const CommandContext& ctx, const json::Value& args) {
    CommandArgs a("delete_participant", args);
    auto id = a.required_i64("id");
    if (!id) return reply_error(id.error());
    return reply_done(delete_participant(*ctx.pool, *id));
}

}  // namespace dv
