#pragma once

// The four archive and participant-file commands. The router registers them
// under "export_concours", "import_concours", "export_participants" and
// "import_participants"; their bodies live in commands/import_export.cpp.
//
// Arguments (camelCase keys of `args`): export_concours {concoursId, path},
// import_concours {path}, export_participants {concoursId, path},
// import_participants {concoursId, path}. Read them with CommandArgs
// (commands/command.hpp) so the rejection texts match the other commands.

#include "commands/command.hpp"

namespace dv {

CommandReply export_concours_command(const CommandContext& ctx, const json::Value& args);
CommandReply import_concours_command(const CommandContext& ctx, const json::Value& args);
CommandReply export_participants_command(const CommandContext& ctx, const json::Value& args);
CommandReply import_participants_command(const CommandContext& ctx, const json::Value& args);

}  // namespace dv
