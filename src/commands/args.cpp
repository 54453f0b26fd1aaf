#include "commands/command.hpp"

#include "json/record.hpp"

namespace dv {

std::string CommandArgs::reject(std::string_view key, std::string_view reason) const {
    std::string s = "invalid args `";
    s.append(key);
    s += "` for command `";
    s.append(command_);
    s += "`: ";
    s.append(reason);
    return s;
}

namespace {

const json::Value* present(const json::Value& args, std::string_view key) {
    const json::Value* v = args.find_last(key);
    if (v == nullptr || v->is_null()) return nullptr;
    return v;
}

std::string missing(std::string_view key) {
    std::string s = "missing required key ";
    s.append(key);
    return s;
}

}  // namespace

std::expected<std::optional<std::int64_t>, std::string> CommandArgs::optional_i64(
    std::string_view key) const {
    const json::Value* v = present(args_, key);
    if (v == nullptr) return std::optional<std::int64_t>{};
    switch (v->kind()) {
        case json::Value::Kind::Int: return std::optional<std::int64_t>(v->as_int());
        case json::Value::Kind::UInt:
            return std::unexpected(reject(key, json::invalid_value_message(json::describe_value(*v), "i64")));
        default:
            return std::unexpected(reject(key, json::invalid_type_message(json::describe_value(*v), "i64")));
    }
}

std::expected<std::int64_t, std::string> CommandArgs::required_i64(std::string_view key) const {
    auto v = optional_i64(key);
    if (!v) return std::unexpected(std::move(v.error()));
    if (!*v) return std::unexpected(reject(key, missing(key)));
    return **v;
}

std::expected<std::optional<std::string>, std::string> CommandArgs::optional_text(
    std::string_view key) const {
    const json::Value* v = present(args_, key);
    if (v == nullptr) return std::optional<std::string>{};
    if (!v->is_string())
        return std::unexpected(reject(key, json::invalid_type_message(json::describe_value(*v), "a string")));
    return std::optional<std::string>(v->as_string());
}

std::expected<std::string, std::string> CommandArgs::required_text(std::string_view key) const {
    auto v = optional_text(key);
    if (!v) return std::unexpected(std::move(v.error()));
    if (!*v) return std::unexpected(reject(key, missing(key)));
    return std::move(**v);
}

std::expected<const json::Value*, std::string> CommandArgs::required_value(std::string_view key) const {
    const json::Value* v = present(args_, key);
    if (v == nullptr) return std::unexpected(reject(key, missing(key)));
    return v;
}

}  // namespace dv
