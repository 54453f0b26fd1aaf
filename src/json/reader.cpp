#include "json/reader.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <unordered_map>

#include "json/record.hpp"

namespace dv::json {

namespace {

constexpr std::string_view eof_value = "EOF while parsing a value";
constexpr std::string_view eof_list = "EOF while parsing a list";
constexpr std::string_view eof_object = "EOF while parsing an object";
constexpr std::string_view eof_string = "EOF while parsing a string";
constexpr std::string_view expected_colon = "expected `:`";
constexpr std::string_view expected_list_comma = "expected `,` or `]`";
constexpr std::string_view expected_object_comma = "expected `,` or `}`";
constexpr std::string_view expected_ident = "expected ident";
constexpr std::string_view expected_value = "expected value";
constexpr std::string_view invalid_escape = "invalid escape";
constexpr std::string_view invalid_number = "invalid number";
constexpr std::string_view number_out_of_range = "number out of range";
constexpr std::string_view invalid_code_point = "invalid unicode code point";
constexpr std::string_view control_character =
    "control character (\\u0000-\\u001F) found while parsing a string";
constexpr std::string_view key_must_be_string = "key must be a string";
constexpr std::string_view lone_leading_surrogate = "lone leading surrogate in hex escape";
constexpr std::string_view trailing_comma = "trailing comma";
constexpr std::string_view trailing_characters = "trailing characters";
constexpr std::string_view unexpected_end_of_hex = "unexpected end of hex escape";
constexpr std::string_view recursion_limit = "recursion limit exceeded";

bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }

// Would a * 10 + b exceed max?
template <class U>
bool overflows(U a, U b, U max) {
    return a >= max / 10 && (a > max / 10 || b > max % 10);
}

// Exact powers of ten 1e0 ... 1e308, as the literals give them. strtod, not
// from_chars: libc++ 16 (the fuzzing build) has no floating-point from_chars.
const std::array<double, 309>& pow10_table() {
    static const std::array<double, 309> table = [] {
        std::array<double, 309> t{};
        for (int i = 0; i < 309; ++i) {
            char buf[8] = {'1', 'e'};
            std::to_chars(buf + 2, buf + sizeof buf - 1, i);
            t[static_cast<std::size_t>(i)] = std::strtod(buf, nullptr);
        }
        return t;
    }();
    return table;
}

void push_utf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

int hex_value(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool needs_string_stop(unsigned char c) { return c == '"' || c == '\\' || c < 0x20; }

}  // namespace

// --- faults -----------------------------------------------------------------

ParseError Reader::error() const {
    ParseError e;
    if (!fault_) return e;
    e.reason = fault_->reason;
    if (!fault_->positioned) {
        e.message = e.reason;
        return e;
    }
    const std::size_t i = std::min(fault_->index, text_.size());
    const std::string_view before = text_.substr(0, i);
    const std::size_t nl = before.rfind('\n');
    const std::size_t start_of_line = nl == std::string_view::npos ? 0 : nl + 1;
    e.line = 1 + static_cast<std::size_t>(
                     std::count(before.begin(), before.begin() + static_cast<std::ptrdiff_t>(start_of_line), '\n'));
    e.column = i - start_of_line;
    e.message = e.reason + " at line " + std::to_string(e.line) + " column " + std::to_string(e.column);
    return e;
}

bool Reader::fail_at(std::string_view reason, std::size_t index) {
    if (!fault_) fault_ = Fault{std::string(reason), index, true};
    return false;
}

bool Reader::peek_error(std::string_view reason) {
    return fail_at(reason, std::min(text_.size(), pos_ + 1));
}

bool Reader::custom(std::string reason) {
    if (!fault_) fault_ = Fault{std::move(reason), 0, false};
    return false;
}

void Reader::fix_position() {
    if (fault_ && !fault_->positioned) {
        fault_->index = pos_;
        fault_->positioned = true;
    }
}

bool Reader::enter() {
    if (--remaining_depth_ == 0) return peek_error(recursion_limit);
    return true;
}

std::optional<unsigned char> Reader::parse_whitespace() noexcept {
    while (pos_ < text_.size()) {
        const auto c = static_cast<unsigned char>(text_[pos_]);
        if (c != ' ' && c != '\n' && c != '\t' && c != '\r') return c;
        ++pos_;
    }
    return std::nullopt;
}

bool Reader::end() {
    if (failed()) return false;
    if (parse_whitespace()) return peek_error(trailing_characters);
    return true;
}

bool Reader::parse_ident(std::string_view rest) {
    for (char expected : rest) {
        if (pos_ >= text_.size()) return error(eof_value);
        if (text_[pos_++] != expected) return error(expected_ident);
    }
    return true;
}

// --- numbers ------------------------------------------------------------------

bool Reader::parse_integer(bool positive, Number& out) {
    if (pos_ >= text_.size()) return error(eof_value);
    const auto c = static_cast<unsigned char>(text_[pos_++]);
    if (c == '0') {
        // Only one leading zero.
        if (is_digit(peek_or_null())) return peek_error(invalid_number);
        return parse_number(positive, 0, out);
    }
    if (c < '1' || c > '9') return error(invalid_number);
    std::uint64_t significand = c - '0';
    constexpr std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
    for (;;) {
        const unsigned char d = peek_or_null();
        if (!is_digit(d)) return parse_number(positive, significand, out);
        const std::uint64_t digit = d - '0';
        if (overflows(significand, digit, max)) {
            // Too long for 64 bits: read on as a floating point value.
            double f = 0;
            if (!parse_long_integer(positive, significand, f)) return false;
            out = Number{Number::Kind::F64, 0, 0, f};
            return true;
        }
        eat_char();
        significand = significand * 10 + digit;
    }
}

bool Reader::parse_number(bool positive, std::uint64_t significand, Number& out) {
    const unsigned char c = peek_or_null();
    double f = 0;
    if (c == '.') {
        if (!parse_decimal(positive, significand, 0, f)) return false;
        out = Number{Number::Kind::F64, 0, 0, f};
    } else if (c == 'e' || c == 'E') {
        if (!parse_exponent(positive, significand, 0, f)) return false;
        out = Number{Number::Kind::F64, 0, 0, f};
    } else if (positive) {
        out = Number{Number::Kind::U64, significand, 0, 0};
    } else {
        const auto neg = static_cast<std::int64_t>(std::uint64_t{0} - significand);
        // Below the signed range, or -0: a floating point value.
        if (neg >= 0)
            out = Number{Number::Kind::F64, 0, 0, -static_cast<double>(significand)};
        else
            out = Number{Number::Kind::I64, 0, neg, 0};
    }
    return true;
}

bool Reader::parse_long_integer(bool positive, std::uint64_t significand, double& out) {
    int exponent = 0;
    for (;;) {
        const unsigned char c = peek_or_null();
        if (is_digit(c)) {
            eat_char();
            ++exponent;
        } else if (c == '.') {
            return parse_decimal(positive, significand, exponent, out);
        } else if (c == 'e' || c == 'E') {
            return parse_exponent(positive, significand, exponent, out);
        } else {
            return f64_from_parts(positive, significand, exponent, out);
        }
    }
}

bool Reader::parse_decimal(bool positive, std::uint64_t significand, int exponent_before,
                           double& out) {
    eat_char();  // '.'
    int exponent_after = 0;
    constexpr std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
    while (is_digit(peek_or_null())) {
        const std::uint64_t digit = peek_or_null() - '0';
        if (overflows(significand, digit, max))
            return parse_decimal_overflow(positive, significand, exponent_before + exponent_after,
                                          out);
        eat_char();
        significand = significand * 10 + digit;
        --exponent_after;
    }
    if (exponent_after == 0) {
        if (peek()) return peek_error(invalid_number);
        return peek_error(eof_value);
    }
    const int exponent = exponent_before + exponent_after;
    const unsigned char c = peek_or_null();
    if (c == 'e' || c == 'E') return parse_exponent(positive, significand, exponent, out);
    return f64_from_parts(positive, significand, exponent, out);
}

bool Reader::parse_decimal_overflow(bool positive, std::uint64_t significand, int exponent,
                                    double& out) {
    // Further digits cannot change the value any more.
    while (is_digit(peek_or_null())) eat_char();
    const unsigned char c = peek_or_null();
    if (c == 'e' || c == 'E') return parse_exponent(positive, significand, exponent, out);
    return f64_from_parts(positive, significand, exponent, out);
}

bool Reader::parse_exponent(bool positive, std::uint64_t significand, int starting_exp,
                            double& out) {
    eat_char();  // 'e' or 'E'
    bool positive_exp = true;
    const unsigned char sign = peek_or_null();
    if (sign == '+') {
        eat_char();
    } else if (sign == '-') {
        eat_char();
        positive_exp = false;
    }
    if (pos_ >= text_.size()) return error(eof_value);
    const auto next = static_cast<unsigned char>(text_[pos_++]);
    if (!is_digit(next)) return error(invalid_number);
    int exp = next - '0';
    constexpr int max = std::numeric_limits<int>::max();
    while (is_digit(peek_or_null())) {
        const int digit = peek_or_null() - '0';
        eat_char();
        if (overflows(exp, digit, max))
            return parse_exponent_overflow(positive, significand == 0, positive_exp, out);
        exp = exp * 10 + digit;
    }
    const long long wide = positive_exp ? static_cast<long long>(starting_exp) + exp
                                        : static_cast<long long>(starting_exp) - exp;
    const int final_exp = static_cast<int>(std::clamp<long long>(
        wide, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    return f64_from_parts(positive, significand, final_exp, out);
}

bool Reader::parse_exponent_overflow(bool positive, bool zero_significand, bool positive_exp,
                                     double& out) {
    // Refused rather than read as an infinity.
    if (!zero_significand && positive_exp) return error(number_out_of_range);
    while (is_digit(peek_or_null())) eat_char();
    out = positive ? 0.0 : -0.0;
    return true;
}

bool Reader::f64_from_parts(bool positive, std::uint64_t significand, int exponent, double& out) {
    const auto& pow10 = pow10_table();
    double f = static_cast<double>(significand);
    for (;;) {
        const long long magnitude = std::llabs(static_cast<long long>(exponent));
        if (exponent != std::numeric_limits<int>::min() && magnitude < 309) {
            const double p = pow10[static_cast<std::size_t>(magnitude)];
            if (exponent >= 0) {
                f *= p;
                if (std::isinf(f)) return error(number_out_of_range);
            } else {
                f /= p;
            }
            break;
        }
        if (f == 0.0) break;
        if (exponent >= 0) return error(number_out_of_range);
        f /= 1e308;
        exponent += 308;
    }
    out = positive ? f : -f;
    return true;
}

namespace {

std::string describe_number_found(std::uint64_t u, std::int64_t i, double f, int kind) {
    switch (kind) {
        case 0: return "integer `" + std::to_string(u) + "`";
        case 1: return "integer `" + std::to_string(i) + "`";
        default: return "floating point `" + describe_double(f) + "`";
    }
}

}  // namespace

bool Reader::read_number(Number& out, std::string_view expected) {
    if (failed()) return false;
    const auto p = parse_whitespace();
    if (!p) return peek_error(eof_value);
    if (*p == '-') {
        eat_char();
        return parse_integer(false, out);
    }
    if (is_digit(*p)) return parse_integer(true, out);
    return peek_invalid_type(expected);
}

bool Reader::invalid_number_value(const Number& n, std::string_view expected) {
    const std::string found =
        describe_number_found(n.u, n.i, n.f, static_cast<int>(n.kind));
    if (n.kind == Number::Kind::F64)
        custom(invalid_type_message(found, expected));
    else
        custom(invalid_value_message(found, expected));
    fix_position();
    return false;
}

bool Reader::read_i64(std::int64_t& out) {
    Number n{};
    if (!read_number(n, "i64")) return false;
    switch (n.kind) {
        case Number::Kind::I64: out = n.i; return true;
        case Number::Kind::U64:
            if (n.u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
                out = static_cast<std::int64_t>(n.u);
                return true;
            }
            break;
        case Number::Kind::F64: break;
    }
    return invalid_number_value(n, "i64");
}

bool Reader::read_u32(std::uint32_t& out) {
    Number n{};
    if (!read_number(n, "u32")) return false;
    if (n.kind == Number::Kind::U64 && n.u <= std::numeric_limits<std::uint32_t>::max()) {
        out = static_cast<std::uint32_t>(n.u);
        return true;
    }
    return invalid_number_value(n, "u32");
}

// --- strings ------------------------------------------------------------------

bool Reader::decode_hex_escape(std::uint16_t& out) {
    if (pos_ + 4 > text_.size()) {
        pos_ = text_.size();
        return error(eof_string);
    }
    unsigned n = 0;
    for (int k = 0; k < 4; ++k) {
        const int v = hex_value(static_cast<unsigned char>(text_[pos_]));
        ++pos_;
        if (v < 0) return error(invalid_escape);
        n = (n << 4) + static_cast<unsigned>(v);
    }
    out = static_cast<std::uint16_t>(n);
    return true;
}

bool Reader::parse_unicode_escape(std::string& out) {
    std::uint16_t n = 0;
    if (!decode_hex_escape(n)) return false;
    if (n >= 0xDC00 && n <= 0xDFFF) return error(lone_leading_surrogate);
    if (n < 0xD800 || n > 0xDBFF) {
        push_utf8(out, n);
        return true;
    }
    // A leading surrogate: its trailing half must follow as another \u escape.
    const std::uint16_t n1 = n;
    if (pos_ >= text_.size()) return error(eof_string);
    if (text_[pos_++] != '\\') return error(unexpected_end_of_hex);
    if (pos_ >= text_.size()) return error(eof_string);
    if (text_[pos_++] != 'u') return error(unexpected_end_of_hex);
    std::uint16_t n2 = 0;
    if (!decode_hex_escape(n2)) return false;
    if (n2 < 0xDC00 || n2 > 0xDFFF) return error(lone_leading_surrogate);
    const std::uint32_t cp =
        ((static_cast<std::uint32_t>(n1 - 0xD800) << 10) | static_cast<std::uint32_t>(n2 - 0xDC00)) +
        0x10000;
    push_utf8(out, cp);
    return true;
}

bool Reader::parse_escape(std::string& out) {
    if (pos_ >= text_.size()) return error(eof_string);
    const char c = text_[pos_++];
    switch (c) {
        case '"': out.push_back('"'); break;
        case '\\': out.push_back('\\'); break;
        case '/': out.push_back('/'); break;
        case 'b': out.push_back('\b'); break;
        case 'f': out.push_back('\f'); break;
        case 'n': out.push_back('\n'); break;
        case 'r': out.push_back('\r'); break;
        case 't': out.push_back('\t'); break;
        case 'u': return parse_unicode_escape(out);
        default: return error(invalid_escape);
    }
    return true;
}

// After the opening quote. The view points into the text when the string has
// no escape, into the scratch buffer otherwise.
bool Reader::parse_str_view(std::string_view& out) {
    std::size_t start = pos_;
    bool copied = false;
    scratch_.clear();
    for (;;) {
        while (pos_ < text_.size() && !needs_string_stop(static_cast<unsigned char>(text_[pos_])))
            ++pos_;
        if (pos_ == text_.size()) return error(eof_string);
        const char c = text_[pos_];
        if (c == '"') {
            if (copied) {
                scratch_.append(text_.substr(start, pos_ - start));
                out = scratch_;
            } else {
                out = text_.substr(start, pos_ - start);
            }
            ++pos_;
            // The text may come from anywhere: its strings must be UTF-8.
            if (!is_valid_utf8(out)) return error(invalid_code_point);
            return true;
        }
        if (c == '\\') {
            scratch_.append(text_.substr(start, pos_ - start));
            copied = true;
            ++pos_;
            if (!parse_escape(scratch_)) return false;
            start = pos_;
            continue;
        }
        ++pos_;
        return error(control_character);
    }
}

bool Reader::parse_str(std::string& out) {
    std::string_view v;
    if (!parse_str_view(v)) return false;
    out.assign(v);
    return true;
}

bool Reader::ignore_escape() {
    if (pos_ >= text_.size()) return error(eof_string);
    const char c = text_[pos_++];
    switch (c) {
        case '"': case '\\': case '/': case 'b': case 'f': case 'n': case 'r': case 't':
            return true;
        case 'u': {
            // Any four hex digits: whether they pair up does not matter here.
            std::uint16_t n = 0;
            return decode_hex_escape(n);
        }
        default: return error(invalid_escape);
    }
}

bool Reader::ignore_str() {
    for (;;) {
        while (pos_ < text_.size() && !needs_string_stop(static_cast<unsigned char>(text_[pos_])))
            ++pos_;
        if (pos_ == text_.size()) return error(eof_string);
        const char c = text_[pos_];
        if (c == '"') {
            ++pos_;
            return true;
        }
        if (c == '\\') {
            ++pos_;
            if (!ignore_escape()) return false;
            continue;
        }
        ++pos_;  // placed after the character, as when the string is kept
        return error(control_character);
    }
}

bool Reader::read_string(std::string& out) {
    if (failed()) return false;
    const auto p = parse_whitespace();
    if (!p) return peek_error(eof_value);
    if (*p != '"') return peek_invalid_type("a string");
    eat_char();
    return parse_str(out);
}

bool Reader::read_null(bool& is_null) {
    if (failed()) return false;
    is_null = false;
    if (parse_whitespace() == 'n') {
        eat_char();
        if (!parse_ident("ull")) return false;
        is_null = true;
    }
    return true;
}

// --- skipping -------------------------------------------------------------------

// The faults of a skipped number are told as those of a kept one: a number cut by
// the end of the text is "EOF while parsing a value".
bool Reader::ignore_integer() {
    if (pos_ >= text_.size()) return error(eof_value);
    const auto c = static_cast<unsigned char>(text_[pos_++]);
    if (c == '0') {
        if (is_digit(peek_or_null())) return peek_error(invalid_number);
    } else if (c >= '1' && c <= '9') {
        while (is_digit(peek_or_null())) eat_char();
    } else {
        return error(invalid_number);
    }
    const unsigned char n = peek_or_null();
    if (n == '.') return ignore_decimal();
    if (n == 'e' || n == 'E') return ignore_exponent();
    return true;
}

bool Reader::ignore_decimal() {
    eat_char();
    bool digit = false;
    while (is_digit(peek_or_null())) {
        eat_char();
        digit = true;
    }
    if (!digit) return peek_error(peek() ? invalid_number : eof_value);
    const unsigned char n = peek_or_null();
    if (n == 'e' || n == 'E') return ignore_exponent();
    return true;
}

bool Reader::ignore_exponent() {
    eat_char();
    const unsigned char s = peek_or_null();
    if (s == '+' || s == '-') eat_char();
    if (pos_ >= text_.size()) return error(eof_value);
    if (!is_digit(static_cast<unsigned char>(text_[pos_++]))) return error(invalid_number);
    while (is_digit(peek_or_null())) eat_char();
    return true;
}

// Iterative, with the open brackets kept in a string: a skipped value may be
// nested to any depth without using the call stack.
bool Reader::skip_value() {
    if (failed()) return false;
    stack_.clear();
    std::optional<unsigned char> enclosing;
    bool after_comma = false;
    for (;;) {
        const auto p = parse_whitespace();
        if (!p) return peek_error(eof_value);
        // As the reader of a kept value says it: a comma just before the bracket.
        if (after_comma && *p == ']') return peek_error(trailing_comma);
        after_comma = false;
        std::optional<unsigned char> frame;
        switch (*p) {
            case 'n':
                eat_char();
                if (!parse_ident("ull")) return false;
                break;
            case 't':
                eat_char();
                if (!parse_ident("rue")) return false;
                break;
            case 'f':
                eat_char();
                if (!parse_ident("alse")) return false;
                break;
            case '-':
                eat_char();
                if (!ignore_integer()) return false;
                break;
            case '"':
                eat_char();
                if (!ignore_str()) return false;
                break;
            case '[':
            case '{':
                if (enclosing) stack_.push_back(static_cast<char>(*enclosing));
                enclosing.reset();
                eat_char();
                frame = *p;
                break;
            default:
                if (is_digit(*p)) {
                    if (!ignore_integer()) return false;
                    break;
                }
                return peek_error(expected_value);
        }

        bool accept_comma = false;
        unsigned char current = 0;
        if (!frame) {
            if (!enclosing) return true;
            accept_comma = true;
            current = *enclosing;
        } else {
            current = *frame;
        }

        for (;;) {
            const auto q = parse_whitespace();
            if (q == ',' && accept_comma) {
                eat_char();
                after_comma = true;
                break;
            }
            const bool closes = (q == ']' && current == '[') || (q == '}' && current == '{');
            if (!closes) {
                if (q) {
                    if (accept_comma)
                        return peek_error(current == '[' ? expected_list_comma
                                                         : expected_object_comma);
                    break;
                }
                return peek_error(current == '[' ? eof_list : eof_object);
            }
            eat_char();
            if (stack_.empty()) return true;
            current = static_cast<unsigned char>(stack_.back());
            stack_.pop_back();
            accept_comma = true;
        }

        if (current == '{') {
            const auto k = parse_whitespace();
            // An empty object closed above, and the end of a fresh one met there: here
            // the key follows a comma.
            if (!k) return peek_error(eof_value);
            if (*k == '}') return peek_error(trailing_comma);
            if (*k != '"') return peek_error(key_must_be_string);
            after_comma = false;
            eat_char();
            if (!ignore_str()) return false;
            const auto c = parse_whitespace();
            if (!c) return peek_error(eof_object);
            if (*c != ':') return peek_error(expected_colon);
            eat_char();
        }
        enclosing = current;
    }
}

// --- containers -------------------------------------------------------------------

bool Reader::peek_invalid_type(std::string_view expected) {
    std::string found;
    const unsigned char c = peek_or_null();
    switch (c) {
        case 'n':
            eat_char();
            if (!parse_ident("ull")) return false;
            found = "null";
            break;
        case 't':
            eat_char();
            if (!parse_ident("rue")) return false;
            found = "boolean `true`";
            break;
        case 'f':
            eat_char();
            if (!parse_ident("alse")) return false;
            found = "boolean `false`";
            break;
        case '"': {
            eat_char();
            std::string s;
            if (!parse_str(s)) return false;
            found = describe_value(Value(std::move(s)));
            break;
        }
        case '[': found = "sequence"; break;
        case '{': found = "map"; break;
        default: {
            Number n{};
            if (c == '-') {
                eat_char();
                if (!parse_integer(false, n)) return false;
            } else if (is_digit(c)) {
                if (!parse_integer(true, n)) return false;
            } else {
                return peek_error(expected_value);
            }
            found = describe_number_found(n.u, n.i, n.f, static_cast<int>(n.kind));
        }
    }
    custom(invalid_type_message(found, expected));
    fix_position();
    return false;
}

bool Reader::begin_struct(std::string_view expected, Form& form) {
    if (failed()) return false;
    const auto p = parse_whitespace();
    if (!p) return peek_error(eof_value);
    if (*p == '[' || *p == '{') {
        if (!enter()) return false;
        eat_char();
        form = *p == '[' ? Form::Seq : Form::Map;
        return true;
    }
    return peek_invalid_type(expected);
}

bool Reader::begin_seq(std::string_view expected) {
    if (failed()) return false;
    const auto p = parse_whitespace();
    if (!p) return peek_error(eof_value);
    if (*p != '[') return peek_invalid_type(expected);
    if (!enter()) return false;
    eat_char();
    return true;
}

bool Reader::next_element(bool& first, bool& has) {
    if (failed()) return false;
    auto p = parse_whitespace();
    if (p == ']') {
        has = false;
        return true;
    }
    if (p == ',' && !first) {
        eat_char();
        p = parse_whitespace();
    } else if (p) {
        if (!first) return peek_error(expected_list_comma);
        first = false;
    } else {
        return peek_error(eof_list);
    }
    if (p == ']') return peek_error(trailing_comma);
    if (!p) return peek_error(eof_value);
    has = true;
    return true;
}

bool Reader::next_key(bool& first, std::string_view& key, bool& has) {
    if (failed()) return false;
    auto p = parse_whitespace();
    if (p == '}') {
        has = false;
        return true;
    }
    if (p == ',' && !first) {
        eat_char();
        p = parse_whitespace();
    } else if (p) {
        if (!first) return peek_error(expected_object_comma);
        first = false;
    } else {
        return peek_error(eof_object);
    }
    if (p == '"') {
        eat_char();
        if (!parse_str_view(key)) return false;
        has = true;
        return true;
    }
    if (p == '}') return peek_error(trailing_comma);
    if (p) return peek_error(key_must_be_string);
    return peek_error(eof_value);
}

bool Reader::next_value() {
    if (failed()) return false;
    const auto p = parse_whitespace();
    if (p == ':') {
        eat_char();
        return true;
    }
    if (p) return peek_error(expected_colon);
    return peek_error(eof_object);
}

bool Reader::end_container(unsigned char close, bool ok) {
    leave();
    // Runs even after a fault inside: where it stops places a fault that has
    // no position yet (a missing or repeated field, a short array).
    bool closed = false;
    const auto p = parse_whitespace();
    if (p == close) {
        eat_char();
        closed = true;
    } else if (close == ']') {
        if (p == ',') {
            eat_char();
            const auto q = parse_whitespace();
            peek_error(q == ']' ? trailing_comma : trailing_characters);
        } else if (p) {
            peek_error(trailing_characters);
        } else {
            peek_error(eof_list);
        }
    } else {
        if (p == ',') peek_error(trailing_comma);
        else if (p) peek_error(trailing_characters);
        else peek_error(eof_object);
    }
    if (!ok || !closed) {
        fix_position();
        return false;
    }
    return true;
}

bool Reader::end_seq(bool ok) { return end_container(']', ok); }
bool Reader::end_map(bool ok) { return end_container('}', ok); }

// --- DOM --------------------------------------------------------------------------

bool Reader::read_any(Value& out) {
    if (failed()) return false;
    const auto p = parse_whitespace();
    if (!p) return peek_error(eof_value);
    switch (*p) {
        case 'n':
            eat_char();
            if (!parse_ident("ull")) return false;
            out = Value();
            return true;
        case 't':
            eat_char();
            if (!parse_ident("rue")) return false;
            out = Value(true);
            return true;
        case 'f':
            eat_char();
            if (!parse_ident("alse")) return false;
            out = Value(false);
            return true;
        case '"': {
            eat_char();
            std::string_view s;
            if (!parse_str_view(s)) return false;
            out = Value(s);
            return true;
        }
        case '[': {
            if (!enter()) return false;
            eat_char();
            Array items;
            bool ok = true;
            bool first = true;
            for (;;) {
                bool has = false;
                if (!next_element(first, has)) {
                    ok = false;
                    break;
                }
                if (!has) break;
                Value v;
                if (!read_any(v)) {
                    ok = false;
                    break;
                }
                items.push_back(std::move(v));
            }
            if (!end_seq(ok)) return false;
            out = Value(std::move(items));
            return true;
        }
        case '{': {
            if (!enter()) return false;
            eat_char();
            Object members;
            // Large objects get an index so that a repeated key stays cheap.
            std::unordered_map<std::string, std::size_t> index;
            bool ok = true;
            bool first = true;
            for (;;) {
                std::string_view k;
                bool has = false;
                if (!next_key(first, k, has)) {
                    ok = false;
                    break;
                }
                if (!has) break;
                std::string key(k);
                Value v;
                if (!next_value() || !read_any(v)) {
                    ok = false;
                    break;
                }
                std::size_t at = members.size();
                if (!keep_repeated_ && members.size() < 16) {
                    for (std::size_t i = 0; i < members.size(); ++i)
                        if (members[i].first == key) at = i;
                } else if (!keep_repeated_) {
                    if (index.empty())
                        for (std::size_t i = 0; i < members.size(); ++i)
                            index.emplace(members[i].first, i);
                    auto [it, inserted] = index.emplace(key, members.size());
                    if (!inserted) at = it->second;
                }
                if (at < members.size())
                    members[at].second = std::move(v);
                else
                    members.emplace_back(std::move(key), std::move(v));
            }
            if (!end_map(ok)) return false;
            out = Value(std::move(members));
            return true;
        }
        default: {
            Number n{};
            if (*p == '-') {
                eat_char();
                if (!parse_integer(false, n)) return false;
            } else if (is_digit(*p)) {
                if (!parse_integer(true, n)) return false;
            } else {
                return peek_error(expected_value);
            }
            switch (n.kind) {
                case Number::Kind::U64: out = Value(n.u); break;
                case Number::Kind::I64: out = Value(n.i); break;
                case Number::Kind::F64: out = Value(n.f); break;
            }
            return true;
        }
    }
}

std::expected<Value, ParseError> parse(std::string_view text) {
    Reader r(text);
    Value v;
    if (!r.read_any(v) || !r.end()) return std::unexpected(r.error());
    return v;
}

std::expected<Value, ParseError> parse_keeping_repeated_keys(std::string_view text) {
    Reader r(text);
    r.keep_repeated_keys();
    Value v;
    if (!r.read_any(v) || !r.end()) return std::unexpected(r.error());
    return v;
}

}  // namespace dv::json
