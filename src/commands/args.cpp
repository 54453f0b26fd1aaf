// Reading a call's arguments: the argument object from its JSON text, and the
// rejection texts of an argument missing or of the wrong form.
#include "commands/command.hpp"

namespace dv {

namespace {

// "<subject> de la commande « <command> » : <reason>"
std::string of_command(std::string subject, std::string_view command, std::string_view reason) {
    subject += " de la commande « ";
    subject.append(command);
    subject += " » : ";
    subject.append(reason);
    return subject;
}

}  // namespace

std::expected<json::Value, std::string> read_arguments(std::string_view name,
                                                       std::string_view text) {
    const auto invalid_call = [&](std::string_view reason) {
        return of_command("Arguments", name, reason);
    };
    std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return json::Value::object();
    // Repeated keys are kept: a record argument refuses a repeated field.
    auto parsed = json::parse_keeping_repeated_keys(text);
    if (!parsed) return std::unexpected(invalid_call(parsed.error().message));
    if (parsed->is_null()) return json::Value::object();
    if (!parsed->is_object()) return std::unexpected(invalid_call("un objet JSON est attendu"));
    return std::move(*parsed);
}

std::string argument_rejection(std::string_view command, std::string_view key,
                               std::string_view reason) {
    std::string subject = "Argument « ";
    subject.append(key);
    subject += " »";
    return of_command(std::move(subject), command, reason);
}

std::string missing_argument_rejection(std::string_view command, std::string_view key) {
    return argument_rejection(command, key, "valeur manquante");
}

namespace detail {

const json::Value* argument_value(const json::Value& args, std::string_view key) {
    const json::Value* v = args.find_last(key);
    if (v == nullptr || v->is_null()) return nullptr;
    return v;
}

}  // namespace detail

}  // namespace dv
