/*
 * Round commands over the rounds service. Each takes the arguments the router decoded and answers
 * with JSON text for the reads, a plain value for can_finalize_partie, and null or the error text
 * for the changes. refuse_nb_parties holds the single bound on a round count, so every caller
 * answers with the same message.
 */
#include "commands/parties.hpp"

#include "commands/reply.hpp"
#include "services/parties_service.hpp"

namespace dv {

std::optional<CommandReply> refuse_nb_parties(std::int64_t nb_parties) {
    // Both ends are allowed: 0 and 100 pass, while -1 and 101 are refused.
    if (nb_parties >= 0 && nb_parties <= 100) return std::nullopt;
    return reply_error("Le nombre de parties doit être compris entre 0 et 100");
}

CommandReply create_parties_command(const CommandContext& ctx, const CreatePartiesArgs& a) {
    // The count is checked before any service call, so an out-of-range count writes nothing.
    if (auto refused = refuse_nb_parties(a.nb_parties)) return *refused;
    return reply_done(create_parties(*ctx.pool, a.concours_id, a.nb_parties));
}

CommandReply get_parties_command(const CommandContext& ctx, const ConcoursIdArg& a) {
    auto list = get_parties_by_concours(*ctx.pool, a.concours_id);
    if (!list) return reply_error(list.error());
    return to_json_text(std::span<const Partie>(*list));
}

CommandReply get_partie_command(const CommandContext& ctx, const GetPartieArgs& a) {
    // Looks a round up by its number within the tournament, not by its row id.
    auto p = get_partie_by_numero(*ctx.pool, a.concours_id, a.numero_partie);
    if (!p) return reply_error(p.error());
    return to_json_text(*p);
}

CommandReply set_etat_partie_command(const CommandContext& ctx, const SetEtatPartieArgs& a) {
    return reply_done(set_etat_partie(*ctx.pool, a.partie_id, a.nouvel_etat));
}

CommandReply effectuer_tirage_command(const CommandContext& ctx, const PartieIdArg& a) {
    return reply_done(effectuer_tirage(*ctx.pool, a.partie_id));
}

CommandReply can_finalize_partie_command(const CommandContext& ctx, const PartieIdArg& a) {
    return reply_value(can_finalize_partie(*ctx.pool, a.partie_id));
}

CommandReply get_classement_partie_command(const CommandContext& ctx,
                                           const ClassementPartieArgs& a) {
    auto list = get_classement_partie(*ctx.pool, a.concours_id, a.partie_numero);
    if (!list) return reply_error(list.error());
    return to_json_text(std::span<const ClassementEntry>(*list));
}

}  // namespace dv
