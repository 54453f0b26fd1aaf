#include "commands/command.hpp"

namespace dv {

std::string argument_rejection(std::string_view command, std::string_view key,
                               std::string_view reason) {
    std::string s = "Argument « ";
    s.append(key);
    s += " » de la commande « ";
    s.append(command);
    s += " » : ";
    s.append(reason);
    return s;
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
