#include "commands/parametres.hpp"

#include "commands/reply.hpp"
#include "services/parametres_service.hpp"

namespace dv {

CommandReply get_setting_command(const CommandContext& ctx, const json::Value& args) {
    CommandArgs a("get_setting_command", args);
    auto code = a.required_text("code");
    if (!code) return reply_error(code.error());
    auto fallback = a.required_text("default");
    if (!fallback) return reply_error(fallback.error());
    auto value = get_setting_or_init(*ctx.pool, *code, *fallback, std::nullopt);
    return reply_with(value, [](const std::string& v) { return json::Value(v); });
}

CommandReply set_setting_command(const CommandContext& ctx, const json::Value& args) {
    CommandArgs a("set_setting_command", args);
    auto code = a.required_text("code");
    if (!code) return reply_error(code.error());
    auto value = a.required_text("value");
    if (!value) return reply_error(value.error());
    auto type = a.optional_text("settingType");
    if (!type) return reply_error(type.error());
    EmitEvent emit;
    if (ctx.events != nullptr) {
        EventSink* sink = ctx.events;
        // A failed broadcast changes nothing of the answer: the value is stored.
        emit = [sink](std::string_view event, std::string_view payload) {
            try {
                sink->emit(event, payload);
            } catch (...) {
            }
        };
    }
    std::optional<std::string_view> type_view;
    if (*type) type_view = **type;
    return reply_done(set_setting(emit, *ctx.pool, *code, *value, type_view));
}

CommandReply reset_settings_command(const CommandContext& ctx, const json::Value&) {
    return reply_done(reset_settings(*ctx.pool));
}

}  // namespace dv
