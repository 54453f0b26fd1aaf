/*
 * Turns doubles and JSON values into the text shown in error messages and written out. Doubles are
 * rendered from their shortest round-trip digits in two forms: a JSON form that always shows a
 * fraction or an exponent, and a plain form that never uses an exponent. Strings are quoted with
 * controls, format characters and combining marks escaped; describe_value names a value's kind
 * with its content, and the Codec readers use it to build "invalid type" or "invalid value"
 * messages when they fail.
 */
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>

#include "json/number_text.hpp"
#include "json/record.hpp"

namespace dv::json {

namespace detail {

namespace {

// Shortest digits of |d| (d finite, not zero) and the decimal exponent of the
// first digit: d = 0.d1d2... * 10^(exp + 1).
struct Digits {
    std::string digits;
    int exp = 0;
};

Digits shortest_digits(double d) {
    char buf[64];
    // Scientific to_chars with no precision gives the shortest digits that read back as the same
    // double: 123.45 gives "1.2345e+02", so digits "12345" and exp 2.
    auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(d), std::chars_format::scientific);
    std::string_view s(buf, static_cast<std::size_t>(r.ptr - buf));
    const std::size_t e = s.find('e');
    Digits out;
    for (char c : s.substr(0, e))
        if (c != '.') out.digits += c;
    std::string_view ex = s.substr(e + 1);
    // from_chars takes no leading '+', so it is removed; a '-' is parsed as is.
    if (!ex.empty() && ex.front() == '+') ex.remove_prefix(1);
    std::from_chars(ex.data(), ex.data() + ex.size(), out.exp);
    return out;
}

}  // namespace

std::string shortest_json_number(double d) {
    std::string out = std::signbit(d) ? "-" : "";
    // -0.0 compares equal to 0 but keeps its sign through signbit, giving "-0.0".
    if (d == 0) return out + "0.0";
    const Digits g = shortest_digits(d);
    const int length = static_cast<int>(g.digits.size());
    const int kk = g.exp + 1;   // place of the decimal point after the first digit
    const int k = kk - length;  // exponent of the last digit
    // Whole numbers of up to 16 digits are written out with ".0": 1e15 gives "1000000000000000.0",
    // while 1e16 (kk 17) falls to the exponent form "1e16".
    if (k >= 0 && kk <= 16) {
        out += g.digits;
        out.append(static_cast<std::size_t>(k), '0');
        out += ".0";
    } else if (kk > 0 && kk <= 16) {
        out += g.digits.substr(0, static_cast<std::size_t>(kk));
        out += '.';
        out += g.digits.substr(static_cast<std::size_t>(kk));
    } else if (kk > -5 && kk <= 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-kk), '0');
        out += g.digits;
    } else {
        out += g.digits[0];
        if (length > 1) {
            out += '.';
            out += g.digits.substr(1);
        }
        out += 'e';
        out += std::to_string(kk - 1);
    }
    return out;
}

std::string shortest_plain_number(double d) {
    std::string out = std::signbit(d) ? "-" : "";
    if (d == 0) return out + "0";
    const Digits g = shortest_digits(d);
    const int length = static_cast<int>(g.digits.size());
    // No exponent form here: 1e20 gives 1 followed by twenty zeros, and 1e-7 (exp -7) gives "0."
    // with six zeros, then "1".
    if (g.exp >= 0) {
        const int whole = g.exp + 1;
        if (length <= whole) {
            out += g.digits;
            out.append(static_cast<std::size_t>(whole - length), '0');
        } else {
            out += g.digits.substr(0, static_cast<std::size_t>(whole));
            out += '.';
            out += g.digits.substr(static_cast<std::size_t>(whole));
        }
    } else {
        out += "0.";
        out.append(static_cast<std::size_t>(-g.exp - 1), '0');
        out += g.digits;
    }
    return out;
}

}  // namespace detail

namespace {

// Characters that the message form of a text shows as \u{..}: controls,
// format characters and combining marks (which would join the quote).
bool shown_escaped(std::uint32_t c) {
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0xAD) return true;
    if ((c >= 0x300 && c <= 0x36F) || (c >= 0x483 && c <= 0x489)) return true;
    if ((c >= 0x1AB0 && c <= 0x1AFF) || (c >= 0x1DC0 && c <= 0x1DFF)) return true;
    if ((c >= 0x200B && c <= 0x200F) || (c >= 0x2028 && c <= 0x202E)) return true;
    if ((c >= 0x2060 && c <= 0x206F) || (c >= 0x20D0 && c <= 0x20FF)) return true;
    if ((c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xFE20 && c <= 0xFE2F)) return true;
    if (c == 0xFEFF || (c >= 0xFFF0 && c <= 0xFFFB)) return true;
    if (c >= 0xE0000 && c <= 0xE0FFF) return true;
    return false;
}

// A text between double quotes, as the messages show it.
std::string quoted_for_message(std::string_view s) {
    std::string out = "\"";
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    std::size_t i = 0;
    while (i < s.size()) {
        const unsigned char c = p[i];
        // The lead byte sets the sequence length, and a sequence running past the end is clipped
        // to the bytes left, so reads stay inside s.
        std::size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        if (i + len > s.size()) len = s.size() - i;
        std::uint32_t cp = len == 1   ? c
                           : len == 2 ? (c & 0x1F)
                           : len == 3 ? (c & 0x0F)
                                      : (c & 0x07);
        // Each following byte adds its low six bits: 0xE2 0x80 0x8B gives 0x200B.
        for (std::size_t k = 1; k < len; ++k) cp = (cp << 6) | (p[i + k] & 0x3F);
        switch (cp) {
            case 0:
                out += "\\0";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '"':
                out += "\\\"";
                break;
            default:
                if (shown_escaped(cp)) {
                    char buf[16];
                    auto r = std::to_chars(buf, buf + sizeof buf, cp, 16);
                    out += "\\u{";
                    out.append(buf, r.ptr);
                    out += '}';
                } else {
                    // Any other character keeps its original bytes.
                    out.append(s.substr(i, len));
                }
        }
        i += len;
    }
    out += '"';
    return out;
}

}  // namespace

std::string describe_double(double d) {
    return detail::shortest_plain_number(d);
}

std::string describe_value(const Value& v) {
    switch (v.kind()) {
        case Value::Kind::Null:
            return "null";
        case Value::Kind::Bool:
            return v.as_bool() ? "boolean `true`" : "boolean `false`";
        case Value::Kind::Int:
            // Each kind is named with its value, for example integer `5`, floating point `2.5` or
            // string "a\tb".
            return "integer `" + std::to_string(v.as_int()) + "`";
        case Value::Kind::UInt:
            return "integer `" + std::to_string(v.as_uint()) + "`";
        case Value::Kind::Double:
            return "floating point `" + describe_double(v.as_double()) + "`";
        case Value::Kind::String:
            return "string " + quoted_for_message(v.as_string());
        case Value::Kind::Array:
            return "sequence";
        case Value::Kind::Object:
            return "map";
    }
    // Reached only for a kind outside the enumerators listed.
    return "map";
}

std::string invalid_type_message(std::string_view found, std::string_view expected) {
    std::string out = "invalid type: ";
    out += found;
    out += ", expected ";
    out += expected;
    return out;
}

std::string invalid_value_message(std::string_view found, std::string_view expected) {
    std::string out = "invalid value: ";
    out += found;
    out += ", expected ";
    out += expected;
    return out;
}

// --- reading from a value ----------------------------------------------------

bool Codec<std::int64_t>::read(const Value& v, std::int64_t& out, std::string& err) {
    if (v.kind() == Value::Kind::Int) {
        out = v.as_int();
        return true;
    }
    // Only Int fills an int64; a UInt gives "invalid value" and any other kind "invalid type", for
    // example invalid type: string "x", expected followed by expected().
    if (v.kind() == Value::Kind::UInt)
        err = invalid_value_message(describe_value(v), expected());
    else
        err = invalid_type_message(describe_value(v), expected());
    return false;
}

bool Codec<std::uint32_t>::read(const Value& v, std::uint32_t& out, std::string& err) {
    // Only an Int from 0 to 4294967295 fits; any other integer, such as -1, gives invalid value:
    // integer `-1`, expected …, and a non-integer gives invalid type.
    if (v.kind() == Value::Kind::Int && v.as_int() >= 0 && v.as_int() <= 0xFFFFFFFFLL) {
        out = static_cast<std::uint32_t>(v.as_int());
        return true;
    }
    if (v.is_integer())
        err = invalid_value_message(describe_value(v), expected());
    else
        err = invalid_type_message(describe_value(v), expected());
    return false;
}

bool Codec<std::string>::read(const Value& v, std::string& out, std::string& err) {
    if (v.is_string()) {
        out = v.as_string();
        return true;
    }
    err = invalid_type_message(describe_value(v), expected());
    return false;
}

}  // namespace dv::json
