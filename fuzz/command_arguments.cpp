// The argument object of a command call, as the router reads it, and the reads that
// the commands make of it: plain arguments and the two record arguments. A record
// read from the value reads the same as from its text by the streaming reader (the
// one the archive is read with).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/command.hpp"
#include "fuzz_check.hpp"
#include "json/json.hpp"
#include "json/record.hpp"
#include "models/inputs.hpp"

namespace {

struct Required {
    std::int64_t id = 0, concours_id = 0, partie_id = 0, nb_parties = 0;
    std::string path, nom, nouvel_etat;
};
constexpr auto record_fields(dv::json::Tag<Required>) {
    using dv::field;
    return dv::fields("Required", field("id", &Required::id),
                      field("concoursId", &Required::concours_id),
                      field("partieId", &Required::partie_id),
                      field("nbParties", &Required::nb_parties), field("path", &Required::path),
                      field("nom", &Required::nom), field("nouvelEtat", &Required::nouvel_etat));
}

struct Optional {
    std::optional<std::int64_t> limit, score_a;
    std::optional<std::string> lot, nom;
};
constexpr auto record_fields(dv::json::Tag<Optional>) {
    using dv::field;
    return dv::fields("Optional", field("limit", &Optional::limit),
                      field("scoreA", &Optional::score_a), field("lot", &Optional::lot),
                      field("nom", &Optional::nom));
}

struct Data {
    dv::ConcoursInsert data;
};
constexpr auto record_fields(dv::json::Tag<Data>) {
    return dv::fields("Data", dv::field("data", &Data::data));
}

struct Tables {
    std::vector<dv::TableInsert> tables;
};
constexpr auto record_fields(dv::json::Tag<Tables>) {
    return dv::fields("Tables", dv::field("tables", &Tables::tables));
}

// Accepted alike, with equal records, or refused alike. The words may differ: an
// array form that is too long is "invalid length" from the value (as the command
// answers it) and "trailing characters" from the text (as the archive reader does).
template <class Record, class Text>
void same_reading(const dv::json::Value& args, std::string_view key,
                  const std::optional<Record>& from_value, Text from_text) {
    const dv::json::Value* v = args.find_last(key);
    if (v == nullptr || v->is_null()) return;
    auto b = from_text(dv::json::to_compact(*v));
    FUZZ_CHECK(from_value.has_value() == b.has_value());
    if (from_value) FUZZ_CHECK(*from_value == *b);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto args = dv::read_arguments("fuzz", text);
    if (!args) return 0;
    FUZZ_CHECK(args->is_object());

    (void)dv::read_command_args<Required>("fuzz", *args);
    (void)dv::read_command_args<Optional>("fuzz", *args);
    auto d = dv::read_command_args<Data>("fuzz", *args);
    same_reading(*args, "data", d ? std::optional(d->data) : std::nullopt,
                 dv::json::from_json<dv::ConcoursInsert>);
    auto t = dv::read_command_args<Tables>("fuzz", *args);
    same_reading(*args, "tables", t ? std::optional(t->tables) : std::nullopt,
                 dv::json::from_json<std::vector<dv::TableInsert>>);
    return 0;
}
