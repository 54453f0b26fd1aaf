/*
 * Serialises a Value tree into a std::string, either compact or indented by two spaces per level.
 * Both forms recurse through arrays and objects in stored order and hand scalars to write_scalar
 * and keys to append_compact_string, so the two differ only in the spacing between tokens. The
 * write_* functions append to a buffer the caller owns, while the to_* ones start from an empty
 * string.
 */
#include <charconv>
#include <cmath>
#include <string>

#include "json/json.hpp"
#include "json/number_text.hpp"

namespace dv::json {

namespace {

constexpr char hex_digits[] = "0123456789abcdef";

void append_int(std::string& out, std::int64_t n) {
    // 24 bytes hold the longest int64 (20 characters with the minus sign) and any uint64 (20
    // digits), so to_chars always has room here.
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, n);
    out.append(buf, r.ptr);
}

void append_uint(std::string& out, std::uint64_t n) {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, n);
    out.append(buf, r.ptr);
}

void append_double(std::string& out, double d) {
    // JSON has no infinity nor NaN.
    if (!std::isfinite(d)) {
        out += "null";
        return;
    }
    out += detail::shortest_json_number(d);
}

void write_scalar(std::string& out, const Value& v) {
    switch (v.kind()) {
        case Value::Kind::Null:
            out += "null";
            break;
        case Value::Kind::Bool:
            out += v.as_bool() ? "true" : "false";
            break;
        case Value::Kind::Int:
            append_int(out, v.as_int());
            break;
        case Value::Kind::UInt:
            append_uint(out, v.as_uint());
            break;
        case Value::Kind::Double:
            append_double(out, v.as_double());
            break;
        case Value::Kind::String:
            append_compact_string(out, v.as_string());
            break;
        // Arrays and objects write nothing here; both callers deal with them before reaching this
        // switch.
        default:
            break;
    }
}

void indent(std::string& out, int depth) {
    out.append(static_cast<std::size_t>(depth) * 2, ' ');
}

// Each element starts on its own line at depth+1 and the closing bracket returns to depth; e.g.
// [1,[]] at depth 0 gives "[\n  1,\n  []\n]". Empty containers stay on one line as [] or {}.
void pretty(std::string& out, const Value& v, int depth) {
    if (v.is_array()) {
        const Array& a = v.as_array();
        if (a.empty()) {
            out += "[]";
            return;
        }
        out += '[';
        for (std::size_t i = 0; i < a.size(); ++i) {
            out += i == 0 ? "\n" : ",\n";
            indent(out, depth + 1);
            pretty(out, a[i], depth + 1);
        }
        out += '\n';
        indent(out, depth);
        out += ']';
    } else if (v.is_object()) {
        const Object& o = v.as_object();
        if (o.empty()) {
            out += "{}";
            return;
        }
        out += '{';
        for (std::size_t i = 0; i < o.size(); ++i) {
            out += i == 0 ? "\n" : ",\n";
            indent(out, depth + 1);
            append_compact_string(out, o[i].first);
            out += ": ";
            pretty(out, o[i].second, depth + 1);
        }
        out += '\n';
        indent(out, depth);
        out += '}';
    } else {
        write_scalar(out, v);
    }
}

}  // namespace

void append_compact_string(std::string& out, std::string_view s) {
    // A lower bound only: each escape still grows the string beyond it.
    out.reserve(out.size() + s.size() + 2);
    out += '"';
    std::size_t start = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        // Bytes from 0x20 up other than quote and backslash, those >= 0x80 included, pass through
        // unchanged; they form a run from start that is copied in one append when an escaped byte
        // or the end is reached.
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        out.append(s.substr(start, i - start));
        start = i + 1;
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                out += "\\u00";
                out += hex_digits[c >> 4];
                out += hex_digits[c & 0xF];
        }
    }
    out.append(s.substr(start));
    out += '"';
}

// No whitespace is written between tokens: [1,{"a":null}].
void write_compact(std::string& out, const Value& v) {
    if (v.is_array()) {
        out += '[';
        bool first = true;
        for (const Value& e : v.as_array()) {
            if (!first) out += ',';
            first = false;
            write_compact(out, e);
        }
        out += ']';
    } else if (v.is_object()) {
        out += '{';
        bool first = true;
        for (const auto& [k, e] : v.as_object()) {
            if (!first) out += ',';
            first = false;
            append_compact_string(out, k);
            out += ':';
            write_compact(out, e);
        }
        out += '}';
    } else {
        write_scalar(out, v);
    }
}

std::string to_compact(const Value& v) {
    std::string out;
    write_compact(out, v);
    return out;
}

void write_pretty(std::string& out, const Value& v) {
    pretty(out, v, 0);
}

std::string to_pretty(const Value& v) {
    std::string out;
    write_pretty(out, v);
    return out;
}

}  // namespace dv::json
