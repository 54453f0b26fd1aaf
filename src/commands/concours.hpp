#pragma once

// Tournament commands.

#include "commands/command.hpp"

namespace dv {

CommandReply list_concours_command(const CommandContext& ctx, const json::Value& args);
CommandReply count_concours_command(const CommandContext& ctx, const json::Value& args);
CommandReply get_concours_command(const CommandContext& ctx, const json::Value& args);
CommandReply get_concours_name_command(const CommandContext& ctx, const json::Value& args);
CommandReply create_concours_command(const CommandContext& ctx, const json::Value& args);
CommandReply update_concours_command(const CommandContext& ctx, const json::Value& args);
CommandReply delete_concours_command(const CommandContext& ctx, const json::Value& args);
CommandReply lock_concours_command(const CommandContext& ctx, const json::Value& args);

}  // namespace dv
