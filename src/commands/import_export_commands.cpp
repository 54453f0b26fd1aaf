// Stand-ins for the four file commands until commands/import_export.cpp
// defines them. Whoever adds those definitions deletes this file in the same
// commit (both at once fail the link with a duplicate definition).

#include "commands/import_export.hpp"

namespace dv {

namespace {
CommandReply not_available() { return reply_error("Fonction non disponible"); }
}  // namespace

CommandReply export_concours_command(const CommandContext&, const json::Value&) { return not_available(); }
CommandReply import_concours_command(const CommandContext&, const json::Value&) { return not_available(); }
CommandReply export_participants_command(const CommandContext&, const json::Value&) { return not_available(); }
CommandReply import_participants_command(const CommandContext&, const json::Value&) { return not_available(); }

}  // namespace dv
