/*
 * Participant commands that pass their decoded arguments to the participants service. The list
 * read answers with the participants as JSON text, and the changes answer null or the error's
 * display text through reply_done.
 */
#include "commands/participants.hpp"

#include "commands/reply.hpp"
#include "services/participants_service.hpp"

namespace dv {

CommandReply get_participants_command(const CommandContext& ctx, const ConcoursIdArg& a) {
    auto list = get_participants_by_concours(*ctx.pool, a.concours_id);
    if (!list) return reply_error(list.error());
    // The vector is viewed as a span so that to_json_text writes the whole list in one answer.
    return to_json_text(std::span<const Participant>(*list));
}

CommandReply add_participant_command(const CommandContext& ctx, const AddParticipantArgs& a) {
    // The participant's number comes from the caller; nom and the two player names go on as
    // optional texts.
    return reply_done(
        add_participant(*ctx.pool, a.concours_id, a.numero, a.nom, a.joueur1, a.joueur2));
}

CommandReply update_participant_command(const CommandContext& ctx, const UpdateParticipantArgs& a) {
    return reply_done(update_participant(*ctx.pool, a.id, a.nom, a.joueur1, a.joueur2));
}

CommandReply update_participant_lot_command(const CommandContext& ctx,
                                            const UpdateParticipantLotArgs& a) {
    return reply_done(update_participant_lot(*ctx.pool, a.participant_id, a.lot));
}

CommandReply delete_participant_command(const CommandContext& ctx, const IdArg& a) {
    return reply_done(delete_participant(*ctx.pool, a.id));
}

}  // namespace dv
