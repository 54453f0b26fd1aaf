#pragma once

// Table commands: tables of a round and score entry.

#include "commands/command.hpp"

namespace dv {

CommandReply get_tables_command(const CommandContext& ctx, const json::Value& args);
CommandReply get_table_command(const CommandContext& ctx, const json::Value& args);
CommandReply create_tables_for_partie_command(const CommandContext& ctx, const json::Value& args);
CommandReply update_table_score_command(const CommandContext& ctx, const json::Value& args);

}  // namespace dv
