#pragma once

// Settings commands (the colour theme).

#include "commands/command.hpp"

namespace dv {

CommandReply get_setting_command(const CommandContext& ctx, const json::Value& args);
CommandReply set_setting_command(const CommandContext& ctx, const json::Value& args);
CommandReply reset_settings_command(const CommandContext& ctx, const json::Value& args);

}  // namespace dv
