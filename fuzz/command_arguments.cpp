// The argument object of a command call, as the router reads it, and the reads that
// the commands make of it: plain arguments and the two record arguments. A record
// read from the value reads the same as from its text.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "commands/command.hpp"
#include "fuzz_check.hpp"
#include "json/json.hpp"
#include "models/inputs.hpp"

namespace {

// Accepted alike, with equal records, or refused alike. The words may differ: an
// array form that is too long is "invalid length" from the value (as the command
// answers it) and "trailing characters" from the text (as the archive reader does).
template <class Value, class Text>
void same_reading(const dv::json::Value& v, Value from_value, Text from_text) {
    auto a = from_value(v);
    auto b = from_text(dv::json::to_compact(v));
    FUZZ_CHECK(a.has_value() == b.has_value());
    if (a) FUZZ_CHECK(*a == *b);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto args = dv::read_arguments("fuzz", text);
    if (!args) return 0;
    FUZZ_CHECK(args->is_object());

    const dv::CommandArgs a("fuzz", *args);
    for (std::string_view key : {"id", "concoursId", "partieId", "nbParties", "limit", "scoreA"}) {
        (void)a.optional_i64(key);
        (void)a.required_i64(key);
    }
    for (std::string_view key : {"path", "nom", "lot", "nouvelEtat"}) {
        (void)a.optional_text(key);
        (void)a.required_text(key);
    }
    if (auto v = a.required_value("data"))
        same_reading(**v, dv::concours_insert_from_json, dv::concours_insert_from_json_text);
    if (auto v = a.required_value("tables"))
        same_reading(**v, dv::table_inserts_from_json, dv::table_inserts_from_json_text);
    return 0;
}
