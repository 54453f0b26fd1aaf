#pragma once

// Round commands: rounds, the draw and the ranking.

#include "commands/command.hpp"

namespace dv {

struct CreatePartiesArgs {
    std::int64_t concours_id = 0;
    std::int64_t nb_parties = 0;
};
constexpr auto record_fields(json::Tag<CreatePartiesArgs>) {
    return fields("CreatePartiesArgs", field("concoursId", &CreatePartiesArgs::concours_id),
                  field("nbParties", &CreatePartiesArgs::nb_parties));
}

struct GetPartieArgs {
    std::int64_t concours_id = 0;
    std::int64_t numero_partie = 0;
};
constexpr auto record_fields(json::Tag<GetPartieArgs>) {
    return fields("GetPartieArgs", field("concoursId", &GetPartieArgs::concours_id),
                  field("numeroPartie", &GetPartieArgs::numero_partie));
}

struct SetEtatPartieArgs {
    std::int64_t partie_id = 0;
    std::string nouvel_etat;
};
constexpr auto record_fields(json::Tag<SetEtatPartieArgs>) {
    return fields("SetEtatPartieArgs", field("partieId", &SetEtatPartieArgs::partie_id),
                  field("nouvelEtat", &SetEtatPartieArgs::nouvel_etat));
}

struct ClassementPartieArgs {
    std::int64_t concours_id = 0;
    std::int64_t partie_numero = 0;
};
constexpr auto record_fields(json::Tag<ClassementPartieArgs>) {
    return fields("ClassementPartieArgs", field("concoursId", &ClassementPartieArgs::concours_id),
                  field("partieNumero", &ClassementPartieArgs::partie_numero));
}

// The answer of a command given a tournament's count of rounds outside 0..100, nothing
// within: the tournament's creation and update, the archive import and create_parties.
// create_parties writes one row per round in one transaction, so the count must be one an
// evening can play; 0 is a tournament whose rounds are made later.
std::optional<CommandReply> refuse_nb_parties(std::int64_t nb_parties);

CommandReply create_parties_command(const CommandContext& ctx, const CreatePartiesArgs& a);
CommandReply get_parties_command(const CommandContext& ctx, const ConcoursIdArg& a);
CommandReply get_partie_command(const CommandContext& ctx, const GetPartieArgs& a);
CommandReply set_etat_partie_command(const CommandContext& ctx, const SetEtatPartieArgs& a);
CommandReply effectuer_tirage_command(const CommandContext& ctx, const PartieIdArg& a);
CommandReply can_finalize_partie_command(const CommandContext& ctx, const PartieIdArg& a);
CommandReply get_classement_partie_command(const CommandContext& ctx,
                                           const ClassementPartieArgs& a);

}  // namespace dv
