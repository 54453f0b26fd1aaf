/*
 * Settings commands that hand their decoded arguments to the settings service and turn its outcome
 * into an answer: a plain value for a read, and null or the error text for a change.
 */
#include "commands/parametres.hpp"

#include "commands/reply.hpp"
#include "services/parametres_service.hpp"

namespace dv {

CommandReply get_setting_command(const CommandContext& ctx, const GetSettingArgs& a) {
    return reply_value(get_setting_or_init(*ctx.pool, a.code, a.fallback, std::nullopt));
}

CommandReply set_setting_command(const CommandContext& ctx, const SetSettingArgs& a) {
    // Stays empty when the context has no event sink, so set_setting gets no broadcaster.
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
    // The view points into a, which outlives the set_setting call.
    if (a.setting_type) type_view = *a.setting_type;
    return reply_done(set_setting(emit, *ctx.pool, a.code, a.value, type_view));
}

CommandReply reset_settings_command(const CommandContext& ctx, const NoArgs&) {
    return reply_done(reset_settings(*ctx.pool));
}

}  // namespace dv
