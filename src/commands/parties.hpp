#pragma once

// Round commands: rounds, the draw and the ranking.

#include "commands/command.hpp"

namespace dv {

CommandReply create_parties_command(const CommandContext& ctx, const json::Value& args);
CommandReply get_parties_command(const CommandContext& ctx, const json::Value& args);
CommandReply get_partie_command(const CommandContext& ctx, const json::Value& args);
CommandReply set_etat_partie_command(const CommandContext& ctx, const json::Value& args);
CommandReply effectuer_tirage_command(const CommandContext& ctx, const json::Value& args);
CommandReply can_finalize_partie_command(const CommandContext& ctx, const json::Value& args);
CommandReply get_classement_partie_command(const CommandContext& ctx, const json::Value& args);

}  // namespace dv
