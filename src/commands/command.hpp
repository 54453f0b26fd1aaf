#pragma once

// The shape shared by every command: one function that reads its arguments
// from the call's JSON object, runs its service work and gives the answer.

#include "commands/router.hpp"
#include "json/json.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace dv {

// Success: the result as compact JSON ("null" for a command without result).
// Failure: the error text, plain (the router writes it as a JSON string).
using CommandReply = std::expected<std::string, std::string>;

// Every command: `args` is the call's argument object (a JSON object; an
// empty one when the page sent none). Runs on a runtime worker.
using CommandFn = CommandReply (*)(const CommandContext& ctx, const json::Value& args);

// The rounds a tournament may have. Without a bound, a count of 10^18 wrote rounds
// until the disk was full.
inline constexpr std::int64_t kMaxNbParties = 100;
inline constexpr std::string_view kNbPartiesRefused = "Le nombre de parties doit être compris entre 0 et 100";
inline bool valid_nb_parties(std::int64_t n) { return n >= 0 && n <= kMaxNbParties; }

inline CommandReply reply_null() { return std::string("null"); }
inline CommandReply reply_json(const json::Value& v) { return json::to_compact(v); }
inline CommandReply reply_error(std::string text) { return std::unexpected(std::move(text)); }

// The argument object of a call from its JSON text (an empty text or null is no
// argument at all), or the rejection text. Every member is kept, a repeated key
// included: a record argument refuses a repeated field as its reader does on the
// text, and a plain argument takes the last copy of its key.
std::expected<json::Value, std::string> read_arguments(std::string_view command, std::string_view text);

// Reads a command's arguments by their camelCase keys. Each read gives the
// value or the rejection text that names the key and the command, e.g.
//   invalid args `id` for command `get_table`: missing required key id
//   invalid args `scoreA` for command `update_table_score`: invalid type: string "10", expected i64
class CommandArgs {
public:
    CommandArgs(std::string_view command, const json::Value& args) : command_(command), args_(args) {}

    // A 64-bit signed integer: a JSON number without fraction or exponent,
    // within range. Missing or null is a rejection.
    std::expected<std::int64_t, std::string> required_i64(std::string_view key) const;
    // Same, but missing or null gives none.
    std::expected<std::optional<std::int64_t>, std::string> optional_i64(std::string_view key) const;
    std::expected<std::string, std::string> required_text(std::string_view key) const;
    std::expected<std::optional<std::string>, std::string> optional_text(std::string_view key) const;
    // The present, non-null value of a record argument, for the record's own reader.
    std::expected<const json::Value*, std::string> required_value(std::string_view key) const;

    // The rejection text for `key` with the given reason.
    std::string reject(std::string_view key, std::string_view reason) const;
    std::string_view command() const { return command_; }

private:
    std::string_view command_;
    const json::Value& args_;
};

}  // namespace dv
