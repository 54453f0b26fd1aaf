/*
 * Argument records for the settings commands, with the JSON key each field is read from, followed
 * by the three command declarations.
 */
#pragma once

// Settings commands (the colour theme).

#include "commands/command.hpp"

namespace dv {

struct GetSettingArgs {
    std::string code;
    // Read from the JSON key "default", which is a C++ keyword and so cannot name the member.
    std::string fallback;
};
constexpr auto record_fields(json::Tag<GetSettingArgs>) {
    return fields("GetSettingArgs", field("code", &GetSettingArgs::code),
                  field("default", &GetSettingArgs::fallback));
}

struct SetSettingArgs {
    std::string code;
    std::string value;
    // Kept optional; set_setting_command passes it on as an optional view that is empty when the
    // key gave no value.
    std::optional<std::string> setting_type;
};
constexpr auto record_fields(json::Tag<SetSettingArgs>) {
    return fields("SetSettingArgs", field("code", &SetSettingArgs::code),
                  field("value", &SetSettingArgs::value),
                  field("settingType", &SetSettingArgs::setting_type));
}

CommandReply get_setting_command(const CommandContext& ctx, const GetSettingArgs& a);
CommandReply set_setting_command(const CommandContext& ctx, const SetSettingArgs& a);
CommandReply reset_settings_command(const CommandContext& ctx, const NoArgs& a);

}  // namespace dv
