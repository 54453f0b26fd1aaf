/*
 * Argument records for the tournament commands, each paired with a record_fields that names the
 * JSON keys its fields are read from, then the command declarations. Commands that need only an id
 * or nothing reuse IdArg and NoArgs. update_concours carries the row id beside the same
 * ConcoursInsert data that creation takes.
 */
#pragma once

// Tournament commands.

#include "commands/command.hpp"
#include "models/inputs.hpp"

namespace dv {

struct ListConcoursArgs {
    std::optional<std::int64_t> limit;
};
constexpr auto record_fields(json::Tag<ListConcoursArgs>) {
    return fields("ListConcoursArgs", field("limit", &ListConcoursArgs::limit));
}

struct CreateConcoursArgs {
    ConcoursInsert data;
};
constexpr auto record_fields(json::Tag<CreateConcoursArgs>) {
    return fields("CreateConcoursArgs", field("data", &CreateConcoursArgs::data));
}

struct UpdateConcoursArgs {
    // Names the tournament whose data is replaced; 0 is only the value before the arguments are
    // read.
    std::int64_t id = 0;
    ConcoursInsert data;
};
constexpr auto record_fields(json::Tag<UpdateConcoursArgs>) {
    return fields("UpdateConcoursArgs", field("id", &UpdateConcoursArgs::id),
                  field("data", &UpdateConcoursArgs::data));
}

CommandReply list_concours_command(const CommandContext& ctx, const ListConcoursArgs& a);
CommandReply count_concours_command(const CommandContext& ctx, const NoArgs& a);
CommandReply get_concours_command(const CommandContext& ctx, const IdArg& a);
CommandReply get_concours_name_command(const CommandContext& ctx, const IdArg& a);
CommandReply create_concours_command(const CommandContext& ctx, const CreateConcoursArgs& a);
CommandReply update_concours_command(const CommandContext& ctx, const UpdateConcoursArgs& a);
CommandReply delete_concours_command(const CommandContext& ctx, const IdArg& a);
CommandReply lock_concours_command(const CommandContext& ctx, const IdArg& a);

}  // namespace dv
