#include "commands/command.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace dv {

namespace {

std::string double_text(double d) {
    // Shortest form that reads back the same value, with a ".0" for whole numbers.
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, d);
    std::string s(buf, res.ptr);
    if (std::isfinite(d) && s.find_first_of(".eE") == std::string::npos) s += ".0";
    return s;
}

}  // namespace

std::string describe_unexpected(const json::Value& v) {
    using K = json::Value::Kind;
    switch (v.kind()) {
        case K::Null: return "null";
        case K::Bool: return std::string("boolean `") + (v.as_bool() ? "true" : "false") + "`";
        case K::Int: return "integer `" + std::to_string(v.as_int()) + "`";
        case K::UInt: return "integer `" + std::to_string(v.as_uint()) + "`";
        case K::Double: return "floating point `" + double_text(v.as_double()) + "`";
        case K::String: {
            std::string s = "string ";
            json::append_compact_string(s, v.as_string());
            return s;
        }
        case K::Array: return "sequence";
        case K::Object: return "map";
    }
    return "value";
}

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
    const json::Value* v = args.find(key);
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
            return std::unexpected(reject(key, "invalid value: " + describe_unexpected(*v) + ", expected i64"));
        default:
            return std::unexpected(reject(key, "invalid type: " + describe_unexpected(*v) + ", expected i64"));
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
        return std::unexpected(reject(key, "invalid type: " + describe_unexpected(*v) + ", expected a string"));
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
