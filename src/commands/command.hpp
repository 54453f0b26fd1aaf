#pragma once

// The shape shared by every command: a record of its arguments, read from the
// call's JSON object before the command runs (args.cpp), and one function that
// runs its service work and gives the answer (reply.hpp).

#include "commands/router.hpp"
#include "json/json.hpp"
#include "models/fields.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

namespace dv {

// Success: the result as compact JSON ("null" for a command without result).
// Failure: the error text, plain (the router writes it as a JSON string).
using CommandReply = std::expected<std::string, std::string>;

inline CommandReply reply_null() {
    return std::string("null");
}
inline CommandReply reply_error(std::string text) {
    return std::unexpected(std::move(text));
}

// The argument object of a call from its JSON text (an empty text or null is no
// argument at all), or the rejection text. Every member is kept, a repeated key
// included: a record argument refuses a repeated field as its reader does on the
// text, and a plain argument takes the last copy of its key.
std::expected<json::Value, std::string> read_arguments(std::string_view command,
                                                       std::string_view text);

// A command's arguments are a record whose field table (models/fields.hpp) gives
// each argument's camelCase key, in the order the command reads them. A field is
// required unless it is a std::optional; an integer is std::int64_t (a JSON number
// without fraction or exponent, within range), a text std::string, a record
// argument its input record or a list of them.
struct NoArgs {};
constexpr auto record_fields(json::Tag<NoArgs>) {
    return fields<NoArgs>("NoArgs");
}

struct IdArg {
    std::int64_t id = 0;
};
constexpr auto record_fields(json::Tag<IdArg>) {
    return fields("IdArg", field("id", &IdArg::id));
}

struct ConcoursIdArg {
    std::int64_t concours_id = 0;
};
constexpr auto record_fields(json::Tag<ConcoursIdArg>) {
    return fields("ConcoursIdArg", field("concoursId", &ConcoursIdArg::concours_id));
}

struct PartieIdArg {
    std::int64_t partie_id = 0;
};
constexpr auto record_fields(json::Tag<PartieIdArg>) {
    return fields("PartieIdArg", field("partieId", &PartieIdArg::partie_id));
}

// A tournament and a file the page chose: the archive and the participant list.
struct ConcoursFileArgs {
    std::int64_t concours_id = 0;
    std::string path;
};
constexpr auto record_fields(json::Tag<ConcoursFileArgs>) {
    return fields("ConcoursFileArgs", field("concoursId", &ConcoursFileArgs::concours_id),
                  field("path", &ConcoursFileArgs::path));
}

// The rejection of one argument: it names the key and the command, then says why
// (the JSON reader's message for a value of the wrong form), e.g.
//   Argument « id » de la commande « get_table » : valeur manquante
//   Argument « scoreA » de la commande « update_table_score » : invalid type: string "10", expected
//   i64
std::string argument_rejection(std::string_view command, std::string_view key,
                               std::string_view reason);
// The same for a required argument that is missing or null.
std::string missing_argument_rejection(std::string_view command, std::string_view key);

namespace detail {

// The present, non-null value of `key` (its last copy), or null.
const json::Value* argument_value(const json::Value& args, std::string_view key);

template <class M>
bool read_argument(std::string_view command, const json::Value& args, std::string_view key, M& out,
                   std::string& rejection) {
    const json::Value* v = argument_value(args, key);
    if (v == nullptr) {
        if constexpr (json::Codec<M>::optional) return true;
        rejection = missing_argument_rejection(command, key);
        return false;
    }
    std::string reason;
    if (json::Codec<M>::read(*v, out, reason)) return true;
    rejection = argument_rejection(command, key, reason);
    return false;
}

}  // namespace detail

// Reads the arguments in table order; the first one missing or of the wrong
// form stops the reading with its rejection. Keys the table does not name are
// ignored.
template <HasFieldTable Args>
std::expected<Args, std::string> read_command_args(std::string_view command,
                                                   const json::Value& args) {
    Args out{};
    std::string rejection;
    const bool ok = std::apply(
        [&](const auto&... d) {
            return (detail::read_argument(command, args, d.name, out.*(d.member), rejection) &&
                    ...);
        },
        fields_of<Args>.defs);
    if (!ok) return std::unexpected(std::move(rejection));
    return out;
}

}  // namespace dv
