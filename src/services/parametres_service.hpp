#pragma once

// The user's settings, kept as named texts in the table `settings`.

#include "db/pool.hpp"
#include "models/app_error.hpp"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace dv {

// The stored value of `code`, or none.
Result<std::optional<std::string>> get_setting_value(const db::DbPool& pool, std::string_view code);

// Inserts the setting, or replaces the value and type of the stored one
// (a type of none stores NULL) and refreshes its updated_at.
Result<void> upsert_setting(const db::DbPool& pool, std::string_view code, std::string_view value,
                            std::optional<std::string_view> type);

// The stored value; when there is none, stores `default_value` with `type`
// and gives it.
Result<std::string> get_setting_or_init(const db::DbPool& pool, std::string_view code,
                                        std::string_view default_value,
                                        std::optional<std::string_view> type);

// Broadcasts an event (name, JSON payload) to every open page.
using EmitEvent = std::function<void(std::string_view event, std::string_view payload_json)>;

// upsert_setting, then for the code "theme" the event "theme:changed" with the
// value as a JSON string (when `emit` is set). A failed write sends nothing.
Result<void> set_setting(const EmitEvent& emit, const db::DbPool& pool, std::string_view code,
                         std::string_view value, std::optional<std::string_view> type);

// Deletes every setting.
Result<void> reset_settings(const db::DbPool& pool);

}  // namespace dv
