#pragma once
// The archive read and written with RapidJSON, an independent JSON library, for
// the baselines of our reader and writers. The same work as ours: the whole
// text parsed with its strings checked as UTF-8, then each record filled from
// an object whose members come in any order (unknown keys skipped, a repeated
// key or a missing required one refused, null only for optional values,
// integers without fraction within their range); writing gives the same bytes
// as our compact and pretty forms (checked by the benchmarks before timing).
// Records given as arrays are not read: the benchmarks' archives hold none.

#include <rapidjson/document.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "models/fields.hpp"
#include "services/import_export_service.hpp"

namespace bench::rj {

using Json = rapidjson::Value;

inline bool read(const Json& v, std::string& out) {
    if (!v.IsString()) return false;
    out.assign(v.GetString(), v.GetStringLength());
    return true;
}
inline bool read(const Json& v, std::int64_t& out) {
    if (!v.IsInt64()) return false;
    out = v.GetInt64();
    return true;
}
inline bool read(const Json& v, std::uint32_t& out) {
    if (!v.IsUint()) return false;
    out = v.GetUint();
    return true;
}
template <class T>
bool read(const Json& v, std::vector<T>& out);
template <dv::HasFieldTable T>
bool read(const Json& v, T& out);

template <class T>
bool read(const Json& v, std::optional<T>& out) {
    if (v.IsNull()) {
        out.reset();
        return true;
    }
    return read(v, out.emplace());
}

template <class T>
bool read(const Json& v, std::vector<T>& out) {
    if (!v.IsArray()) return false;
    out.clear();
    out.reserve(v.Size());
    for (const Json& e : v.GetArray())
        if (!read(e, out.emplace_back())) return false;
    return true;
}

template <class M>
constexpr bool is_optional = false;
template <class M>
constexpr bool is_optional<std::optional<M>> = true;

// f(i, field) for each field of T, in order.
template <class T, class F>
void for_each_field(F&& f) {
    std::size_t i = 0;
    std::apply([&](const auto&... d) { (f(i++, d), ...); }, dv::fields_of<T>.defs);
}

template <dv::HasFieldTable T>
bool read(const Json& v, T& out) {
    if (!v.IsObject()) return false;
    std::uint32_t seen = 0;
    for (const auto& m : v.GetObject()) {
        const std::string_view key(m.name.GetString(), m.name.GetStringLength());
        bool ok = true;
        for_each_field<T>([&](std::size_t i, const auto& d) {
            if (key != d.name) return;
            ok = !(seen >> i & 1u) && read(m.value, out.*(d.member));
            seen |= 1u << i;
        });
        if (!ok) return false;
    }
    bool complete = true;
    for_each_field<T>([&](std::size_t i, const auto& d) {
        using M = typename std::remove_cvref_t<decltype(d)>::Type;
        if (!is_optional<M> && !(seen >> i & 1u)) complete = false;
    });
    return complete;
}

inline std::optional<dv::ConcoursExport> read_archive(std::string_view text) {
    rapidjson::Document doc;
    doc.Parse<rapidjson::kParseValidateEncodingFlag>(text.data(), text.size());
    dv::ConcoursExport out;
    if (doc.HasParseError() || !read(doc, out)) return std::nullopt;
    return out;
}

template <class W>
void write(W& w, const std::string& s) {
    w.String(s.data(), static_cast<rapidjson::SizeType>(s.size()));
}
template <class W>
void write(W& w, std::int64_t v) {
    w.Int64(v);
}
template <class W>
void write(W& w, std::uint32_t v) {
    w.Uint(v);
}
template <class W, class T>
void write(W& w, const std::vector<T>& list);
template <class W, dv::HasFieldTable T>
void write(W& w, const T& record);

template <class W, class T>
void write(W& w, const std::optional<T>& v) {
    if (v)
        write(w, *v);
    else
        w.Null();
}
template <class W, class T>
void write(W& w, const std::vector<T>& list) {
    w.StartArray();
    for (const T& e : list) write(w, e);
    w.EndArray();
}
template <class W, dv::HasFieldTable T>
void write(W& w, const T& record) {
    w.StartObject();
    for_each_field<T>([&](std::size_t, const auto& d) {
        w.Key(d.name.data(), static_cast<rapidjson::SizeType>(d.name.size()));
        write(w, record.*(d.member));
    });
    w.EndObject();
}

inline std::string compact(const dv::ConcoursExport& archive) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
    write(w, archive);
    return std::string(buffer.GetString(), buffer.GetSize());
}

inline std::string pretty(const dv::ConcoursExport& archive) {
    rapidjson::StringBuffer buffer;
    rapidjson::PrettyWriter<rapidjson::StringBuffer> w(buffer);
    w.SetIndent(' ', 2);
    write(w, archive);
    return std::string(buffer.GetString(), buffer.GetSize());
}

}  // namespace bench::rj
