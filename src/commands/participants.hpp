/*
 * Argument records for the participant commands, each mapped field by field to a camelCase JSON
 * key by its record_fields, and the declarations of the commands that take them. Adding names the
 * tournament and the participant's number, updating names the participant's own id, and the lot
 * has a record of its own keyed by participantId.
 */
#pragma once

// Participant commands.

#include "commands/command.hpp"

namespace dv {

struct AddParticipantArgs {
    std::int64_t concours_id = 0;
    std::int64_t numero = 0;
    // The three names are optional texts, handed to the service as they were read.
    std::optional<std::string> nom, joueur1, joueur2;
};
constexpr auto record_fields(json::Tag<AddParticipantArgs>) {
    return fields("AddParticipantArgs", field("concoursId", &AddParticipantArgs::concours_id),
                  field("numero", &AddParticipantArgs::numero),
                  field("nom", &AddParticipantArgs::nom),
                  field("joueur1", &AddParticipantArgs::joueur1),
                  field("joueur2", &AddParticipantArgs::joueur2));
}

struct UpdateParticipantArgs {
    std::int64_t id = 0;
    // Same optional names as for adding, but with no numero: update_participant_command passes no
    // number, so this command never changes it.
    std::optional<std::string> nom, joueur1, joueur2;
};
constexpr auto record_fields(json::Tag<UpdateParticipantArgs>) {
    return fields("UpdateParticipantArgs", field("id", &UpdateParticipantArgs::id),
                  field("nom", &UpdateParticipantArgs::nom),
                  field("joueur1", &UpdateParticipantArgs::joueur1),
                  field("joueur2", &UpdateParticipantArgs::joueur2));
}

struct UpdateParticipantLotArgs {
    std::int64_t participant_id = 0;
    std::optional<std::string> lot;
};
constexpr auto record_fields(json::Tag<UpdateParticipantLotArgs>) {
    return fields("UpdateParticipantLotArgs",
                  field("participantId", &UpdateParticipantLotArgs::participant_id),
                  field("lot", &UpdateParticipantLotArgs::lot));
}

CommandReply get_participants_command(const CommandContext& ctx, const ConcoursIdArg& a);
CommandReply add_participant_command(const CommandContext& ctx, const AddParticipantArgs& a);
CommandReply update_participant_command(const CommandContext& ctx, const UpdateParticipantArgs& a);
CommandReply update_participant_lot_command(const CommandContext& ctx,
                                            const UpdateParticipantLotArgs& a);
CommandReply delete_participant_command(const CommandContext& ctx, const IdArg& a);

}  // namespace dv
