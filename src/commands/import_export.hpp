#pragma once

// The archive commands: a tournament to and from a signed archive file, at the
// path the page chose.

#include "commands/command.hpp"

namespace dv {

struct PathArg {
    std::string path;
};
constexpr auto record_fields(json::Tag<PathArg>) {
    return fields("PathArg", field("path", &PathArg::path));
}

CommandReply export_concours_command(const CommandContext& ctx, const ConcoursFileArgs& a);
CommandReply import_concours_command(const CommandContext& ctx, const PathArg& a);

}  // namespace dv
