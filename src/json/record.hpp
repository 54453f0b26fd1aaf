#pragma once
// Typed reading and writing of records: a record is a plain struct plus a
// field table, found by argument-dependent lookup:
//
//     struct TableInsert { std::int64_t numero = 0; std::string equipe_a, equipe_b; };
//     inline const dv::json::Record<TableInsert>& json_record(dv::json::Tag<TableInsert>) {
//         static const dv::json::Record<TableInsert> r{"TableInsert", {
//             {"numero", &TableInsert::numero},
//             {"equipe_a", &TableInsert::equipe_a},
//             {"equipe_b", &TableInsert::equipe_b},
//         }};
//         return r;
//     }
//
// Field types: std::int64_t ("i64"), std::uint32_t ("u32"), std::string,
// std::vector<X>, another record, and std::optional<X> of any of these. A field
// is required unless it is a std::optional (then its key may be left out or hold
// null). The order of the table is the key order of the writers and the value
// order of the array form. Declare a record's `json_record` before the records
// that hold it (a nested record must be known where the outer table is built).
//
//     auto t = dv::json::from_json<TableInsert>(text);    // positioned messages
//     auto u = dv::json::from_value<TableInsert>(value);  // same wording, no position
//     std::string s = dv::json::to_compact(dv::json::to_value(*t));
//
// Reading accepts an object (keys in any order, unknown keys skipped, a
// repeated key refused with "duplicate field `k`", the first required key
// missing in table order refused with "missing field `k`" when the object
// closes) or an array of all values in table order ("invalid length N,
// expected struct X with M elements" when short). Other values are refused with
// "invalid type: <found>, expected <wanted>"; whole numbers out of a field's
// range with "invalid value: integer `n`, expected i64|u32".

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <expected>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "json/json.hpp"
#include "json/reader.hpp"

namespace dv::json {

template <class T>
struct Tag {};

template <class T>
struct Codec;

template <class T>
concept HasRecord = requires { json_record(Tag<T>{}); };

template <class T>
concept Codable = requires { Codec<T>::expected(); };

// What a value is, as the reader's "invalid type" messages name it:
// "null", "boolean `true`", "integer `5`", "floating point `1.5`",
// "string \"x\"", "sequence", "map".
std::string describe_value(const Value& v);
// The reader's number text for a floating point value in its messages.
std::string describe_double(double d);
std::string invalid_type_message(std::string_view found, std::string_view expected);
std::string invalid_value_message(std::string_view found, std::string_view expected);

template <class T>
class Field {
public:
    template <class M>
        requires Codable<M>
    Field(std::string_view name, M T::*member)
        : name_(name),
          required_(!Codec<M>::optional),
          read_text_([member](Reader& r, T& obj) { return Codec<M>::read(r, obj.*member); }),
          read_value_([member](const Value& v, T& obj, std::string& err) {
              return Codec<M>::read(v, obj.*member, err);
          }),
          write_([member](const T& obj) { return Codec<M>::to_value(obj.*member); }) {}

    std::string_view name() const noexcept { return name_; }
    bool required() const noexcept { return required_; }
    bool read(Reader& r, T& obj) const { return read_text_(r, obj); }
    bool read(const Value& v, T& obj, std::string& err) const { return read_value_(v, obj, err); }
    Value write(const T& obj) const { return write_(obj); }

private:
    std::string_view name_;
    bool required_;
    std::function<bool(Reader&, T&)> read_text_;
    std::function<bool(const Value&, T&, std::string&)> read_value_;
    std::function<Value(const T&)> write_;
};

template <class T>
class Record {
public:
    Record(std::string_view name, std::initializer_list<Field<T>> fields)
        : name_(name),
          fields_(fields),
          expecting_("struct " + std::string(name)),
          expecting_length_(expecting_ + " with " + std::to_string(fields_.size()) +
                            " elements") {
        // The reader marks seen keys in one 64-bit word.
        if (fields_.size() > 64) std::abort();
    }

    std::string_view name() const noexcept { return name_; }
    const std::vector<Field<T>>& fields() const noexcept { return fields_; }
    // "struct Name" and "struct Name with N elements".
    const std::string& expecting() const noexcept { return expecting_; }
    const std::string& expecting_length() const noexcept { return expecting_length_; }

    int index_of(std::string_view key) const noexcept {
        for (std::size_t i = 0; i < fields_.size(); ++i)
            if (fields_[i].name() == key) return static_cast<int>(i);
        return -1;
    }

private:
    std::string_view name_;
    std::vector<Field<T>> fields_;
    std::string expecting_;
    std::string expecting_length_;
};

template <>
struct Codec<std::int64_t> {
    static constexpr bool optional = false;
    static std::string_view expected() { return "i64"; }
    static bool read(Reader& r, std::int64_t& out) { return r.read_i64(out); }
    static bool read(const Value& v, std::int64_t& out, std::string& err);
    static Value to_value(std::int64_t n) { return Value(n); }
};

template <>
struct Codec<std::uint32_t> {
    static constexpr bool optional = false;
    static std::string_view expected() { return "u32"; }
    static bool read(Reader& r, std::uint32_t& out) { return r.read_u32(out); }
    static bool read(const Value& v, std::uint32_t& out, std::string& err);
    static Value to_value(std::uint32_t n) { return Value(n); }
};

template <>
struct Codec<std::string> {
    static constexpr bool optional = false;
    static std::string_view expected() { return "a string"; }
    static bool read(Reader& r, std::string& out) { return r.read_string(out); }
    static bool read(const Value& v, std::string& out, std::string& err);
    static Value to_value(const std::string& s) { return Value(s); }
};

template <Codable U>
struct Codec<std::optional<U>> {
    static constexpr bool optional = true;
    static std::string_view expected() { return Codec<U>::expected(); }
    static bool read(Reader& r, std::optional<U>& out) {
        bool is_null = false;
        if (!r.read_null(is_null)) return false;
        if (is_null) {
            out.reset();
            return true;
        }
        U v{};
        if (!Codec<U>::read(r, v)) return false;
        out = std::move(v);
        return true;
    }
    static bool read(const Value& v, std::optional<U>& out, std::string& err) {
        if (v.is_null()) {
            out.reset();
            return true;
        }
        U x{};
        if (!Codec<U>::read(v, x, err)) return false;
        out = std::move(x);
        return true;
    }
    static Value to_value(const std::optional<U>& o) {
        return o ? Codec<U>::to_value(*o) : Value();
    }
};

template <Codable U>
struct Codec<std::vector<U>> {
    static constexpr bool optional = false;
    static std::string_view expected() { return "a sequence"; }
    static bool read(Reader& r, std::vector<U>& out) {
        if (!r.begin_seq(expected())) return false;
        out.clear();
        bool ok = true;
        bool first = true;
        for (;;) {
            bool has = false;
            if (!r.next_element(first, has)) {
                ok = false;
                break;
            }
            if (!has) break;
            U item{};
            if (!Codec<U>::read(r, item)) {
                ok = false;
                break;
            }
            out.push_back(std::move(item));
        }
        return r.end_seq(ok);
    }
    static bool read(const Value& v, std::vector<U>& out, std::string& err) {
        if (!v.is_array()) {
            err = invalid_type_message(describe_value(v), expected());
            return false;
        }
        out.clear();
        out.reserve(v.as_array().size());
        for (const Value& e : v.as_array()) {
            U item{};
            if (!Codec<U>::read(e, item, err)) return false;
            out.push_back(std::move(item));
        }
        return true;
    }
    static Value to_value(const std::vector<U>& list) {
        Array a;
        a.reserve(list.size());
        for (const U& x : list) a.push_back(Codec<U>::to_value(x));
        return Value(std::move(a));
    }
};

template <HasRecord T>
struct Codec<T> {
    static constexpr bool optional = false;
    static const Record<T>& record() { return json_record(Tag<T>{}); }
    static std::string_view expected() { return record().expecting(); }

    static bool read(Reader& r, T& out) {
        const Record<T>& rec = record();
        Reader::Form form{};
        if (!r.begin_struct(rec.expecting(), form)) return false;
        if (form == Reader::Form::Seq) return r.end_seq(read_seq(r, rec, out));
        return r.end_map(read_map(r, rec, out));
    }

    static bool read(const Value& v, T& out, std::string& err) {
        const Record<T>& rec = record();
        const auto& fields = rec.fields();
        if (v.is_array()) {
            const Array& a = v.as_array();
            for (std::size_t i = 0; i < fields.size(); ++i) {
                if (i >= a.size()) {
                    err = "invalid length " + std::to_string(i) + ", expected " +
                          rec.expecting_length();
                    return false;
                }
                if (!fields[i].read(a[i], out, err)) return false;
            }
            if (a.size() > fields.size()) {
                err = "invalid length " + std::to_string(a.size()) +
                      ", expected fewer elements in array";
                return false;
            }
            return true;
        }
        if (!v.is_object()) {
            err = invalid_type_message(describe_value(v), rec.expecting());
            return false;
        }
        std::uint64_t seen = 0;
        for (const auto& [key, value] : v.as_object()) {
            int i = rec.index_of(key);
            if (i < 0) continue;
            if (seen & (std::uint64_t{1} << i)) {
                err = "duplicate field `" + key + "`";
                return false;
            }
            if (!fields[static_cast<std::size_t>(i)].read(value, out, err)) return false;
            seen |= std::uint64_t{1} << i;
        }
        return check_missing(rec, seen, err);
    }

    static Value to_value(const T& obj) {
        Object o;
        o.reserve(record().fields().size());
        for (const Field<T>& f : record().fields()) o.emplace_back(std::string(f.name()), f.write(obj));
        return Value(std::move(o));
    }

private:
    static bool read_seq(Reader& r, const Record<T>& rec, T& out) {
        bool first = true;
        const auto& fields = rec.fields();
        for (std::size_t i = 0; i < fields.size(); ++i) {
            bool has = false;
            if (!r.next_element(first, has)) return false;
            if (!has)
                return r.custom("invalid length " + std::to_string(i) + ", expected " +
                                rec.expecting_length());
            if (!fields[i].read(r, out)) return false;
        }
        return true;
    }

    static bool read_map(Reader& r, const Record<T>& rec, T& out) {
        bool first = true;
        std::uint64_t seen = 0;
        for (;;) {
            std::string_view key;
            bool has = false;
            if (!r.next_key(first, key, has)) return false;
            if (!has) break;
            int i = rec.index_of(key);
            if (i < 0) {
                if (!r.next_value() || !r.skip_value()) return false;
                continue;
            }
            if (seen & (std::uint64_t{1} << i))
                return r.custom("duplicate field `" + std::string(key) + "`");
            if (!r.next_value() || !rec.fields()[static_cast<std::size_t>(i)].read(r, out))
                return false;
            seen |= std::uint64_t{1} << i;
        }
        std::string err;
        if (!check_missing(rec, seen, err)) return r.custom(std::move(err));
        return true;
    }

    static bool check_missing(const Record<T>& rec, std::uint64_t seen, std::string& err) {
        const auto& fields = rec.fields();
        for (std::size_t i = 0; i < fields.size(); ++i) {
            if (fields[i].required() && !(seen & (std::uint64_t{1} << i))) {
                err = "missing field `" + std::string(fields[i].name()) + "`";
                return false;
            }
        }
        return true;
    }
};

// Reads a whole text as a T (whitespace around it allowed, nothing else).
template <Codable T>
std::expected<T, ParseError> from_json(std::string_view text) {
    Reader r(text);
    T out{};
    if (!Codec<T>::read(r, out) || !r.end()) return std::unexpected(r.error());
    return out;
}

// Reads a T from a value already parsed; the messages are the reader's,
// without position (the value has none).
template <Codable T>
std::expected<T, ParseError> from_value(const Value& v) {
    T out{};
    std::string err;
    if (!Codec<T>::read(v, out, err)) {
        ParseError e;
        e.message = err;
        e.reason = std::move(err);
        return std::unexpected(std::move(e));
    }
    return out;
}

// The value of a record (all keys in table order, null for absent optionals),
// of a list, a text or a number.
template <Codable T>
Value to_value(const T& x) {
    return Codec<T>::to_value(x);
}

}  // namespace dv::json
