/*
 * Reads and edits Value trees and checks byte strings for well-formed UTF-8. Objects are searched
 * linearly in member order, so a key given twice is reached first through find and last through
 * find_last. set and push_back first turn a null Value into an empty object or array, then insert.
 * is_valid_utf8 passes over ASCII a block at a time with the shared scans and hands each byte >=
 * 0x80 to utf8_sequence_length, which either approves a whole sequence or ends the check.
 */
#include <limits>

#include "json/json.hpp"
#include "json/scan.hpp"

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

// With members ("a",1) and ("a",2), find("a") gives the 1 and this gives the 2; nullptr when the
// key is absent or this is not an object.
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

// Only the first member with an equal key is replaced, and it keeps its position; a new key is
// appended at the end.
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
        // Texts are mostly ASCII: a block at a time while no byte has its high bit.
        if (i + detail::block_size <= n) {
            // When k is below block_size, i now sits on the first byte >= 0x80, which falls
            // through to the sequence check below.
            const std::size_t k = detail::first_non_ascii(s + i);
            i += k;
            if (k == detail::block_size) continue;
        } else if (s[i] < 0x80) {
            ++i;
            continue;
        }
        const std::size_t len = detail::utf8_sequence_length(s + i, n - i);
        if (len == 0) return false;
        i += len;
    }
    return true;
}

}  // namespace dv::json
