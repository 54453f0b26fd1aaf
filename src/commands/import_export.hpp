#pragma once

// The four archive and participant-file commands: a tournament to and from a
// signed archive file (commands/import_export.cpp), a tournament's participant
// list to and from a CSV file (commands/participants_file.cpp), at the path the
// page chose.

#include "commands/command.hpp"

namespace dv {

struct PathArg {
    std::string path;
};
constexpr auto record_fields(json::Tag<PathArg>) {
    return fields("PathArg", field("path", &PathArg::path));
}

struct ConcoursFileArgs {
    std::int64_t concours_id = 0;
    std::string path;
};
constexpr auto record_fields(json::Tag<ConcoursFileArgs>) {
    return fields("ConcoursFileArgs", field("concoursId", &ConcoursFileArgs::concours_id),
                  field("path", &ConcoursFileArgs::path));
}

CommandReply export_concours_command(const CommandContext& ctx, const ConcoursFileArgs& a);
CommandReply import_concours_command(const CommandContext& ctx, const PathArg& a);
CommandReply export_participants_command(const CommandContext& ctx, const ConcoursFileArgs& a);
CommandReply import_participants_command(const CommandContext& ctx, const ConcoursFileArgs& a);

}  // namespace dv
