#include <limits>

#include "json/json.hpp"

namespace dv::json {

std::optional<std::int64_t> Value::get_int64() const noexcept {
    if (kind() == Kind::Int) return std::get<std::int64_t>(data_);
    return std::nullopt;
}

std::optional<std::string_view> Value::get_string() const noexcept {
    if (kind() == Kind::String) return std::string_view(std::get<std::string>(data_));
    return std::nullopt;
}

const Value* Value::find(std::string_view key) const noexcept {
    if (!is_object()) return nullptr;
    for (const auto& [k, v] : as_object())
        if (k == key) return &v;
    return nullptr;
}

const Value* Value::find_last(std::string_view key) const noexcept {
    if (!is_object()) return nullptr;
    const Value* last = nullptr;
    for (const auto& [k, v] : as_object())
        if (k == key) last = &v;
    return last;
}

Value* Value::find(std::string_view key) noexcept {
    return const_cast<Value*>(static_cast<const Value&>(*this).find(key));
}

Value& Value::set(std::string key, Value v) {
    if (is_null()) data_ = Object{};
    Object& o = as_object();
    for (auto& member : o) {
        if (member.first == key) {
            member.second = std::move(v);
            return *this;
        }
    }
    o.emplace_back(std::move(key), std::move(v));
    return *this;
}

Value& Value::push_back(Value v) {
    if (is_null()) data_ = Array{};
    as_array().push_back(std::move(v));
    return *this;
}

bool is_valid_utf8(std::string_view bytes) noexcept {
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned char c = s[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t len = 0;
        unsigned char lo = 0x80, hi = 0xBF;  // bounds of the second byte
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            if (c == 0xE0)
                lo = 0xA0;  // no overlong form
            else if (c == 0xED)
                hi = 0x9F;  // no surrogate
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            if (c == 0xF0)
                lo = 0x90;
            else if (c == 0xF4)
                hi = 0x8F;  // nothing above U+10FFFF
        } else {
            return false;
        }
        if (i + len > n) return false;
        if (s[i + 1] < lo || s[i + 1] > hi) return false;
        for (std::size_t k = 2; k < len; ++k)
            if ((s[i + k] & 0xC0) != 0x80) return false;
        i += len;
    }
    return true;
}

}  // namespace dv::json
