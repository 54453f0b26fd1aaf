#pragma once

// Participant commands.

#include "commands/command.hpp"

namespace dv {

CommandReply get_participants_command(const CommandContext& ctx, const json::Value& args);
CommandReply add_participant_command(const CommandContext& ctx, const json::Value& args);
CommandReply update_participant_command(const CommandContext& ctx, const json::Value& args);
CommandReply update_participant_lot_command(const CommandContext& ctx, const json::Value& args);
CommandReply delete_participant_command(const CommandContext& ctx, const json::Value& args);

}  // namespace dv
