#include "commands/concours.hpp"

#include "commands/reply.hpp"
#include "models/inputs.hpp"
#include "services/concours_service.hpp"

namespace dv {

namespace {

// The record argument `data`, read by the tournament input reader; its count of
// rounds within the bound.
std::expected<ConcoursInsert, std::string> read_data(const CommandArgs& a) {
    auto v = a.required_value("data");
    if (!v) return std::unexpected(std::move(v.error()));
    auto data = concours_insert_from_json(**v);
    if (!data) return std::unexpected(a.reject("data", data.error().message));
    if (!valid_nb_parties(data->nb_parties)) return std::unexpected(std::string(kNbPartiesRefused));
    return std::move(*data);
}

}  // namespace

CommandReply list_concours_command(const CommandContext& ctx, const json::Value& args) {
    CommandArgs a("list_concours", args);
    auto limit = a.optional_i64("limit");
    if (!limit) return reply_error(limit.error());
    auto list = list_concours(*ctx.pool, *limit);
    if (!list) return reply_error(list.error());
    return to_json_text(std::span<const Concours>(*list));
}

CommandReply count_concours_command(const CommandContext& ctx, const json::Value&) {
    auto n = count_concours(*ctx.pool);
    if (!n) return reply_error(n.error());
    return std::to_string(*n);
}

CommandReply get_concours_command(const CommandContext& ctx, const json::Value& args) {
    CommandArgs a("get_concours", args);
    auto id = a.required_i64("id");
    if (!id) return reply_error(id.error());
    auto c = get_concours_by_id(*ctx.pool, *id);
    if (!c) return reply_error(c.error());
    return to_json_text(*c);
}

CommandReply get_concours_name_command(const CommandContext& ctx, const json::Value& args) {
    CommandArgs a("get_concours_name", args);
    auto id = a.required_i64("id");
    if (!id) return reply_error(id.error());
    auto nom = get_concours_name(*ctx.pool, *id);
    return reply_with(nom, [](const std::string& n) { return json::Value(n); });
}

CommandReply create_concours_command(const CommandContext& ctx, const json::Value& args) {
    CommandArgs a("create_concours", args);
    auto data = read_data(a);
    if (!data) return reply_error(data.error());
    auto id = create_concours(*ctx.pool, *data);
    if (!id) return reply_error(id.error());
    return std::to_string(*id);
}

CommandReply update_concours_command(const CommandContext& ctx, const json::Value& args) {
    CommandArgs a("update_concours", args);
    auto id = a.required_i64("id");
    if (!id) return reply_error(id.error());
    auto data = read_data(a);
    if (!data) return reply_error(data.error());
    return reply_done(update_concours(*ctx.pool, *id, *data));
}

CommandReply delete_concours_command(const CommandContext& ctx, const json::Value& args) {
    CommandArgs a("delete_concours", args);
    auto id = a.required_i64("id");
    if (!id) return reply_error(id.error());
    return reply_done(delete_concours(*ctx.pool, *id));
}

CommandReply lock_concours_command(const CommandContext& ctx, const json::Value& args) {
    CommandArgs a("lock_concours", args);
    auto id = a.required_i64("id");
    if (!id) return reply_error(id.error());
    return reply_done(lock_concours(*ctx.pool, *id));
}

}  // namespace dv
