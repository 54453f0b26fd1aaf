#include "commands/parties.hpp"

#include "commands/reply.hpp"
#include "services/parties_service.hpp"

namespace dv {

CommandReply create_parties_command(const CommandContext& ctx, const json::Value& args) {
    CommandArgs a("create_parties", args);
    auto concours_id = a.required_i64("concoursId");
    if (!concours_id) return reply_error(concours_id.error());
    auto nb_parties = a.required_i64("nbParties");
    if (!nb_parties) return reply_error(nb_parties.error());
    if (!valid_nb_parties(*nb_parties)) return reply_error(std::string(kNbPartiesRefused));
    return reply_done(create_parties(*ctx.pool, *concours_id, *nb_parties));
}

CommandReply get_parties_command(const CommandContext& ctx, const json::Value& args) {
    CommandArgs a("get_parties", args);
    auto concours_id = a.required_i64("concoursId");
    if (!concours_id) return reply_error(concours_id.error());
    auto list = get_parties_by_concours(*ctx.pool, *concours_id);
    if (!list) return reply_error(list.error());
    return to_json_text(std::span<const Partie>(*list));
}

CommandReply get_partie_command(const CommandContext& ctx, const json::Value& args) {
    CommandArgs a("get_partie", args);
    auto concours_id = a.required_i64("concoursId");
    if (!concours_id) return reply_error(concours_id.error());
    auto numero = a.required_i64("numeroPartie");
    if (!numero) return reply_error(numero.error());
    auto p = get_partie_by_numero(*ctx.pool, *concours_id, *numero);
    if (!p) return reply_error(p.error());
    return to_json_text(*p);
}

CommandReply set_etat_partie_command(const CommandContext& ctx, const json::Value& args) {
    CommandArgs a("set_etat_partie", args);
    auto partie_id = a.required_i64("partieId");
    if (!partie_id) return reply_error(partie_id.error());
    auto etat = a.required_text("nouvelEtat");
    if (!etat) return reply_error(etat.error());
    return reply_done(set_etat_partie(*ctx.pool, *partie_id, *etat));
}

CommandReply effectuer_tirage_command(const CommandContext& ctx, const json::Value& args) {
    CommandArgs a("effectuer_tirage", args);
    auto partie_id = a.required_i64("partieId");
    if (!partie_id) return reply_error(partie_id.error());
    return reply_done(effectuer_tirage(*ctx.pool, *partie_id));
}

CommandReply can_finalize_partie_command(const CommandContext& ctx, const json::Value& args) {
    CommandArgs a("can_finalize_partie", args);
    auto partie_id = a.required_i64("partieId");
    if (!partie_id) return reply_error(partie_id.error());
    auto ok = can_finalize_partie(*ctx.pool, *partie_id);
    if (!ok) return reply_error(ok.error());
    return std::string(*ok ? "true" : "false");
}

CommandReply get_classement_partie_command(const CommandContext& ctx, const json::Value& args) {
    CommandArgs a("get_classement_partie", args);
    auto concours_id = a.required_i64("concoursId");
    if (!concours_id) return reply_error(concours_id.error());
    auto numero = a.required_i64("partieNumero");
    if (!numero) return reply_error(numero.error());
    auto list = get_classement_partie(*ctx.pool, *concours_id, *numero);
    if (!list) return reply_error(list.error());
    return to_json_text(std::span<const ClassementEntry>(*list));
}

}  // namespace dv
