#pragma once

// The participant-list commands: a tournament's participants to and from a CSV
// file, at the path the page chose.

#include "commands/command.hpp"

namespace dv {

CommandReply export_participants_command(const CommandContext& ctx, const ConcoursFileArgs& a);
CommandReply import_participants_command(const CommandContext& ctx, const ConcoursFileArgs& a);

}  // namespace dv
