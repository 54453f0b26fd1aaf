#pragma once
// Typed reading and writing of records: a record is a plain struct plus its
// Record<T>, the table of its keys and members, given by `json_record(Tag<T>)`
// and found by argument-dependent lookup. The program's records do not write
// theirs by hand: each declares a field table (`record_fields`), from which
// models/fields.hpp builds its `json_record`:
//
//     struct TableInsert { std::int64_t numero = 0; std::string equipe_a, equipe_b; };
//     constexpr auto record_fields(json::Tag<TableInsert>) {
//         return fields("TableInsert", field("numero", &TableInsert::numero),
//                       field("equipe_a", &TableInsert::equipe_a),
//                       field("equipe_b", &TableInsert::equipe_b));
//     }
//
// Field types: std::int64_t ("i64"), std::uint32_t ("u32"), std::string,
// std::vector<X>, another record, and std::optional<X> of any of these. A field
// is required unless it is a std::optional (then its key may be left out or hold
// null). The order of the table is the key order of the writers and the value
// order of the array form. Declare a record's table before the records that hold
// it (a nested record must be known where the outer table is built).
//
//     auto t = dv::json::from_json<TableInsert>(text);    // positioned messages
//     auto u = dv::json::from_value<TableInsert>(value);  // same wording, no position
//     std::string s = dv::json::to_compact(dv::json::to_value(*t));
//     std::string same = dv::json::to_compact_text(*t);  // no value built
//
// Reading accepts an object (keys in any order, unknown keys skipped, a
// repeated key refused with "duplicate field `k`", the first required key
// missing in table order refused with "missing field `k`" when the object
// closes) or an array of all values in table order ("invalid length N,
// expected struct X with M elements" when short). Other values are refused with
// "invalid type: <found>, expected <wanted>"; whole numbers out of a field's
// range with "invalid value: integer `n`, expected i64|u32".

#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <expected>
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

namespace detail {

inline void append_i64(std::string& out, std::int64_t n) {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, n);
    out.append(buf, r.ptr);
}

// A line break and the indentation of `depth` (two spaces a level), after a
// comma when `comma`: one append for the usual depths.
inline void append_line(std::string& out, bool comma, int depth) {
    static constexpr std::size_t kSpaces = 64;
    static constexpr auto pad = [] {
        std::array<char, 2 + kSpaces> a{};
        a[0] = ',';
        a[1] = '\n';
        for (std::size_t i = 2; i < a.size(); ++i) a[i] = ' ';
        return a;
    }();
    const std::size_t spaces = static_cast<std::size_t>(depth) * 2;
    const char* head = comma ? pad.data() : pad.data() + 1;
    const std::size_t lead = comma ? 2 : 1;
    if (spaces <= kSpaces) {
        out.append(head, lead + spaces);
    } else {
        out.append(head, lead);
        out.append(spaces, ' ');
    }
}

}  // namespace detail

// One key of a record's table: its name, whether it is required, and the
// readers and writers of its member. The member pointer is kept as bytes and
// each operation is a plain function made for the member's type, so a call
// costs one indirect jump (no std::function).
template <class T>
class Field {
  public:
    template <class M>
        requires Codable<M>
    Field(std::string_view name, M T::*member)
        : name_(name),
          required_(!Codec<M>::optional),
          read_text_(&read_text_as<M>),
          read_value_(&read_value_as<M>),
          to_value_(&to_value_as<M>),
          write_compact_(&write_compact_as<M>),
          write_pretty_(&write_pretty_as<M>) {
        static_assert(sizeof(member) <= sizeof(member_));
        std::memcpy(member_, &member, sizeof member);
        // The key as both writers put it: quoted and escaped, then ": ".
        append_compact_string(key_, name);
        key_ += ": ";
    }

    std::string_view name() const noexcept { return name_; }
    bool required() const noexcept { return required_; }
    bool read(Reader& r, T& obj) const { return read_text_(*this, r, obj); }
    bool read(const Value& v, T& obj, std::string& err) const {
        return read_value_(*this, v, obj, err);
    }
    Value write(const T& obj) const { return to_value_(*this, obj); }

    // `"key":` then the member's compact text.
    void write_compact(std::string& out, const T& obj) const {
        out.append(key_.data(), key_.size() - 1);
        write_compact_(*this, out, obj);
    }
    // `"key": ` then the member's pretty text at `depth` (the key's own level).
    void write_pretty(std::string& out, const T& obj, int depth) const {
        out += key_;
        write_pretty_(*this, out, obj, depth);
    }

  private:
    template <class M>
    const M& of(const T& obj) const {
        M T::*m;
        std::memcpy(&m, member_, sizeof m);
        return obj.*m;
    }
    template <class M>
    M& of(T& obj) const {
        M T::*m;
        std::memcpy(&m, member_, sizeof m);
        return obj.*m;
    }

    template <class M>
    static bool read_text_as(const Field& f, Reader& r, T& obj) {
        return Codec<M>::read(r, f.of<M>(obj));
    }
    template <class M>
    static bool read_value_as(const Field& f, const Value& v, T& obj, std::string& err) {
        return Codec<M>::read(v, f.of<M>(obj), err);
    }
    template <class M>
    static Value to_value_as(const Field& f, const T& obj) {
        return Codec<M>::to_value(f.of<M>(obj));
    }
    template <class M>
    static void write_compact_as(const Field& f, std::string& out, const T& obj) {
        Codec<M>::write_compact(out, f.of<M>(obj));
    }
    template <class M>
    static void write_pretty_as(const Field& f, std::string& out, const T& obj, int depth) {
        Codec<M>::write_pretty(out, f.of<M>(obj), depth);
    }

    std::string_view name_;
    bool required_;
    alignas(std::max_align_t) unsigned char member_[2 * sizeof(std::ptrdiff_t)]{};
    std::string key_;
    bool (*read_text_)(const Field&, Reader&, T&);
    bool (*read_value_)(const Field&, const Value&, T&, std::string&);
    Value (*to_value_)(const Field&, const T&);
    void (*write_compact_)(const Field&, std::string&, const T&);
    void (*write_pretty_)(const Field&, std::string&, const T&, int);
};

template <class T>
class Record {
  public:
    Record(std::string_view name, std::initializer_list<Field<T>> fields)
        : name_(name),
          fields_(fields),
          expecting_("struct " + std::string(name)),
          expecting_length_(expecting_ + " with " + std::to_string(fields_.size()) + " elements") {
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
    static void write_compact(std::string& out, std::int64_t n) { detail::append_i64(out, n); }
    static void write_pretty(std::string& out, std::int64_t n, int) { detail::append_i64(out, n); }
};

template <>
struct Codec<std::uint32_t> {
    static constexpr bool optional = false;
    static std::string_view expected() { return "u32"; }
    static bool read(Reader& r, std::uint32_t& out) { return r.read_u32(out); }
    static bool read(const Value& v, std::uint32_t& out, std::string& err);
    static Value to_value(std::uint32_t n) { return Value(n); }
    static void write_compact(std::string& out, std::uint32_t n) { detail::append_i64(out, n); }
    static void write_pretty(std::string& out, std::uint32_t n, int) { detail::append_i64(out, n); }
};

template <>
struct Codec<std::string> {
    static constexpr bool optional = false;
    static std::string_view expected() { return "a string"; }
    static bool read(Reader& r, std::string& out) { return r.read_string(out); }
    static bool read(const Value& v, std::string& out, std::string& err);
    static Value to_value(const std::string& s) { return Value(s); }
    static void write_compact(std::string& out, const std::string& s) {
        append_compact_string(out, s);
    }
    static void write_pretty(std::string& out, const std::string& s, int) {
        append_compact_string(out, s);
    }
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
    static void write_compact(std::string& out, const std::optional<U>& o) {
        if (o)
            Codec<U>::write_compact(out, *o);
        else
            out += "null";
    }
    static void write_pretty(std::string& out, const std::optional<U>& o, int depth) {
        if (o)
            Codec<U>::write_pretty(out, *o, depth);
        else
            out += "null";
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
    static void write_compact(std::string& out, const std::vector<U>& list) {
        out += '[';
        bool first = true;
        for (const U& x : list) {
            if (!first) out += ',';
            first = false;
            Codec<U>::write_compact(out, x);
        }
        out += ']';
    }
    // An empty list stays `[]` on its key's line.
    static void write_pretty(std::string& out, const std::vector<U>& list, int depth) {
        if (list.empty()) {
            out += "[]";
            return;
        }
        out += '[';
        bool first = true;
        for (const U& x : list) {
            detail::append_line(out, !first, depth + 1);
            first = false;
            Codec<U>::write_pretty(out, x, depth + 1);
        }
        detail::append_line(out, false, depth);
        out += ']';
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
        for (const Field<T>& f : record().fields())
            o.emplace_back(std::string(f.name()), f.write(obj));
        return Value(std::move(o));
    }

    static void write_compact(std::string& out, const T& obj) {
        out += '{';
        bool first = true;
        for (const Field<T>& f : record().fields()) {
            if (!first) out += ',';
            first = false;
            f.write_compact(out, obj);
        }
        out += '}';
    }

    static void write_pretty(std::string& out, const T& obj, int depth) {
        const auto& fields = record().fields();
        if (fields.empty()) {
            out += "{}";
            return;
        }
        out += '{';
        bool first = true;
        for (const Field<T>& f : fields) {
            detail::append_line(out, !first, depth + 1);
            first = false;
            f.write_pretty(out, obj, depth + 1);
        }
        detail::append_line(out, false, depth);
        out += '}';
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

// The texts of `to_compact(to_value(x))` and `to_pretty(to_value(x))`, byte
// for byte, written straight from the record without building the value.
// The append forms let a caller reserve the buffer.
template <Codable T>
void append_compact_text(std::string& out, const T& x) {
    Codec<T>::write_compact(out, x);
}
template <Codable T>
void append_pretty_text(std::string& out, const T& x) {
    Codec<T>::write_pretty(out, x, 0);
}
template <Codable T>
std::string to_compact_text(const T& x) {
    std::string out;
    Codec<T>::write_compact(out, x);
    return out;
}
template <Codable T>
std::string to_pretty_text(const T& x) {
    std::string out;
    Codec<T>::write_pretty(out, x, 0);
    return out;
}

}  // namespace dv::json
