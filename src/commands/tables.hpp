/*
 * Argument records for the table commands, with the camelCase JSON keys they are read from, then
 * the command declarations. Reading tables by round or by table id reuses PartieIdArg and IdArg.
 */
#pragma once

// Table commands: tables of a round and score entry.

#include "commands/command.hpp"
#include "models/inputs.hpp"

#include <vector>

namespace dv {

struct CreateTablesArgs {
    std::int64_t concours_id = 0;
    std::int64_t partie_id = 0;
    // Every table to create for the round, read from the value under the key "tables".
    std::vector<TableInsert> tables;
};
constexpr auto record_fields(json::Tag<CreateTablesArgs>) {
    return fields("CreateTablesArgs", field("concoursId", &CreateTablesArgs::concours_id),
                  field("partieId", &CreateTablesArgs::partie_id),
                  field("tables", &CreateTablesArgs::tables));
}

struct UpdateTableScoreArgs {
    std::int64_t id = 0;
    // Each score is optional, so a call can carry one score, both or neither.
    std::optional<std::int64_t> score_a, score_b;
};
constexpr auto record_fields(json::Tag<UpdateTableScoreArgs>) {
    return fields("UpdateTableScoreArgs", field("id", &UpdateTableScoreArgs::id),
                  field("scoreA", &UpdateTableScoreArgs::score_a),
                  field("scoreB", &UpdateTableScoreArgs::score_b));
}

CommandReply get_tables_command(const CommandContext& ctx, const PartieIdArg& a);
CommandReply get_table_command(const CommandContext& ctx, const IdArg& a);
CommandReply create_tables_for_partie_command(const CommandContext& ctx, const CreateTablesArgs& a);
CommandReply update_table_score_command(const CommandContext& ctx, const UpdateTableScoreArgs& a);

}  // namespace dv
