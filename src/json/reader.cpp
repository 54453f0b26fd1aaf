// The archive reader: whitespace, strings, containers and whole values; its
// numbers are in reader_numbers.cpp.
#include "json/reader.hpp"

#include <algorithm>
#include <iterator>
#include <unordered_map>

#include "json/reader_faults.hpp"
#include "json/record.hpp"
#include "json/scan.hpp"

namespace dv::json {

using namespace fault;
using detail::is_digit;

namespace {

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

bool needs_string_stop(unsigned char c) {
    return c == '"' || c == '\\' || c < 0x20;
}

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
    e.line =
        1 + static_cast<std::size_t>(std::count(
                before.begin(), before.begin() + static_cast<std::ptrdiff_t>(start_of_line), '\n'));
    e.column = i - start_of_line;
    e.message =
        e.reason + " at line " + std::to_string(e.line) + " column " + std::to_string(e.column);
    return e;
}

bool Reader::fail_at(std::string_view reason, std::size_t index) {
    if (!fault_) fault_ = Fault{std::string(reason), index, true};
    return false;
}

bool Reader::fail_at_next(std::string_view reason) {
    return fail_at(reason, std::min(text_.size(), pos_ + 1));
}

bool Reader::custom(std::string reason) {
    if (!fault_) fault_ = Fault{std::move(reason), 0, false};
    return false;
}

void Reader::place_fault_here() {
    if (fault_ && !fault_->positioned) {
        fault_->index = pos_;
        fault_->positioned = true;
    }
}

bool Reader::enter() {
    if (--remaining_depth_ == 0) return fail_at_next(recursion_limit);
    return true;
}

std::optional<unsigned char> Reader::skip_blanks() noexcept {
    const auto* s = reinterpret_cast<const unsigned char*>(text_.data());
    // The pretty layout indents every line: skip blocks at a time.
    while (pos_ + detail::block_size <= text_.size()) {
        const std::size_t k = detail::first_non_whitespace(s + pos_);
        pos_ += k;
        if (k < detail::block_size) return s[pos_];
    }
    while (pos_ < text_.size()) {
        const auto c = static_cast<unsigned char>(text_[pos_]);
        if (c != ' ' && c != '\n' && c != '\t' && c != '\r') return c;
        ++pos_;
    }
    return std::nullopt;
}

bool Reader::end() {
    if (failed()) return false;
    if (skip_whitespace()) return fail_at_next(trailing_characters);
    return true;
}

bool Reader::expect_word(std::string_view rest) {
    for (char expected : rest) {
        if (pos_ >= text_.size()) return fail_here(eof_value);
        if (text_[pos_++] != expected) return fail_here(expected_ident);
    }
    return true;
}

// --- strings ------------------------------------------------------------------

bool Reader::read_hex4(std::uint16_t& out) {
    if (pos_ + 4 > text_.size()) {
        pos_ = text_.size();
        return fail_here(eof_string);
    }
    unsigned n = 0;
    for (int k = 0; k < 4; ++k) {
        const int v = hex_value(static_cast<unsigned char>(text_[pos_]));
        ++pos_;
        if (v < 0) return fail_here(invalid_escape);
        n = (n << 4) + static_cast<unsigned>(v);
    }
    out = static_cast<std::uint16_t>(n);
    return true;
}

bool Reader::read_unicode_escape(std::string& out) {
    std::uint16_t n = 0;
    if (!read_hex4(n)) return false;
    if (n >= 0xDC00 && n <= 0xDFFF) return fail_here(lone_leading_surrogate);
    if (n < 0xD800 || n > 0xDBFF) {
        push_utf8(out, n);
        return true;
    }
    // A leading surrogate: its trailing half must follow as another \u escape.
    const std::uint16_t n1 = n;
    if (pos_ >= text_.size()) return fail_here(eof_string);
    if (text_[pos_++] != '\\') return fail_here(unexpected_end_of_hex);
    if (pos_ >= text_.size()) return fail_here(eof_string);
    if (text_[pos_++] != 'u') return fail_here(unexpected_end_of_hex);
    std::uint16_t n2 = 0;
    if (!read_hex4(n2)) return false;
    if (n2 < 0xDC00 || n2 > 0xDFFF) return fail_here(lone_leading_surrogate);
    const std::uint32_t cp = ((static_cast<std::uint32_t>(n1 - 0xD800) << 10) |
                              static_cast<std::uint32_t>(n2 - 0xDC00)) +
                             0x10000;
    push_utf8(out, cp);
    return true;
}

bool Reader::read_escape(std::string& out) {
    if (pos_ >= text_.size()) return fail_here(eof_string);
    const char c = text_[pos_++];
    switch (c) {
        case '"':
            out.push_back('"');
            break;
        case '\\':
            out.push_back('\\');
            break;
        case '/':
            out.push_back('/');
            break;
        case 'b':
            out.push_back('\b');
            break;
        case 'f':
            out.push_back('\f');
            break;
        case 'n':
            out.push_back('\n');
            break;
        case 'r':
            out.push_back('\r');
            break;
        case 't':
            out.push_back('\t');
            break;
        case 'u':
            return read_unicode_escape(out);
        default:
            return fail_here(invalid_escape);
    }
    return true;
}

// The end of the plain run of a string that starts at `i`: the first quote,
// backslash, control character or byte >= 0x80, or the end of the text. Whole
// blocks at a time, as most of a string is plain ASCII.
std::size_t Reader::plain_run_end(std::size_t i) const noexcept {
    const auto* s = reinterpret_cast<const unsigned char*>(text_.data());
    const std::size_t n = text_.size();
    while (i + detail::block_size <= n) {
        const std::size_t k = detail::first_string_stop(s + i);
        i += k;
        if (k < detail::block_size) return i;
    }
    while (i < n && !needs_string_stop(s[i]) && s[i] < 0x80) ++i;
    return i;
}

// After the opening quote. The view points into the text when the string has
// no escape, into the scratch buffer otherwise. Its UTF-8 is checked on the way,
// and a fault in it told after the closing quote: an escape always gives whole
// sequences, so the raw runs between escapes are each checked alone.
bool Reader::read_string_view(std::string_view& out) {
    const auto* s = reinterpret_cast<const unsigned char*>(text_.data());
    std::size_t start = pos_;
    bool copied = false;
    bool valid = true;
    scratch_.clear();
    for (;;) {
        pos_ = plain_run_end(pos_);
        if (pos_ == text_.size()) return fail_here(eof_string);
        const unsigned char c = s[pos_];
        if (c >= 0x80) {
            const std::size_t len = detail::utf8_sequence_length(s + pos_, text_.size() - pos_);
            if (len == 0) {
                // Told at the closing quote; what follows may still fault first.
                valid = false;
                ++pos_;
            } else {
                pos_ += len;
            }
            continue;
        }
        if (c == '"') {
            if (copied) {
                scratch_.append(text_.substr(start, pos_ - start));
                out = scratch_;
            } else {
                out = text_.substr(start, pos_ - start);
            }
            ++pos_;
            // The text may come from anywhere: its strings must be UTF-8.
            if (!valid) return fail_here(invalid_code_point);
            return true;
        }
        if (c == '\\') {
            scratch_.append(text_.substr(start, pos_ - start));
            copied = true;
            ++pos_;
            if (!read_escape(scratch_)) return false;
            start = pos_;
            continue;
        }
        ++pos_;
        return fail_here(control_character);
    }
}

bool Reader::read_string_body(std::string& out) {
    std::string_view v;
    if (!read_string_view(v)) return false;
    out.assign(v);
    return true;
}

bool Reader::skip_escape() {
    if (pos_ >= text_.size()) return fail_here(eof_string);
    const char c = text_[pos_++];
    switch (c) {
        case '"':
        case '\\':
        case '/':
        case 'b':
        case 'f':
        case 'n':
        case 'r':
        case 't':
            return true;
        case 'u': {
            // Any four hex digits: whether they pair up does not matter here.
            std::uint16_t n = 0;
            return read_hex4(n);
        }
        default:
            return fail_here(invalid_escape);
    }
}

bool Reader::skip_string() {
    for (;;) {
        pos_ = plain_run_end(pos_);
        if (pos_ == text_.size()) return fail_here(eof_string);
        const auto c = static_cast<unsigned char>(text_[pos_]);
        if (c >= 0x80) {  // a skipped string's UTF-8 is not checked
            ++pos_;
            continue;
        }
        if (c == '"') {
            ++pos_;
            return true;
        }
        if (c == '\\') {
            ++pos_;
            if (!skip_escape()) return false;
            continue;
        }
        ++pos_;  // placed after the character, as when the string is kept
        return fail_here(control_character);
    }
}

bool Reader::read_string(std::string& out) {
    if (failed()) return false;
    const auto p = skip_whitespace();
    if (!p) return fail_at_next(eof_value);
    if (*p != '"') return refuse_type("a string");
    advance();
    return read_string_body(out);
}

bool Reader::read_null(bool& is_null) {
    if (failed()) return false;
    is_null = false;
    if (skip_whitespace() == 'n') {
        advance();
        if (!expect_word("ull")) return false;
        is_null = true;
    }
    return true;
}

// --- skipping -------------------------------------------------------------------

// Iterative, with the open brackets kept in a string: a skipped value may be
// nested to any depth without using the call stack. Its faults are told as
// those of a kept value.
bool Reader::skip_value() {
    if (failed()) return false;
    stack_.clear();
    bool after_comma = false;
    for (;;) {
        bool opened = false;
        if (!skip_value_start(after_comma, opened)) return false;
        if (!opened && stack_.empty()) return true;
        bool more = false;
        if (!skip_to_next_value(opened, after_comma, more)) return false;
        if (!more) return true;
        if (stack_.back() == '{') {
            if (!skip_member_key()) return false;
            after_comma = false;  // the key stands between the comma and the value
        }
    }
}

// Where a value must stand: a scalar, read whole, or the opening bracket of a
// container, which goes on the stack (`opened`).
bool Reader::skip_value_start(bool after_comma, bool& opened) {
    const auto p = skip_whitespace();
    if (!p) return fail_at_next(eof_value);
    // As the reader of a kept value says it: a comma just before the bracket.
    if (after_comma && *p == ']') return fail_at_next(trailing_comma);
    opened = *p == '[' || *p == '{';
    if (!opened) return skip_scalar(*p);
    stack_.push_back(static_cast<char>(*p));
    advance();
    return true;
}

bool Reader::skip_scalar(unsigned char first) {
    switch (first) {
        case 'n':
            advance();
            return expect_word("ull");
        case 't':
            advance();
            return expect_word("rue");
        case 'f':
            advance();
            return expect_word("alse");
        case '"':
            advance();
            return skip_string();
        case '-':
            advance();
            return skip_number();
        default:
            if (is_digit(first)) return skip_number();
            return fail_at_next(expected_value);
    }
}

// After a value, or right after an opening bracket (`opened`): the commas and
// closing brackets up to where the next value is due (`more`; `after_comma`
// when a comma stands just before it), or to the end of the outermost
// container (`more` false).
bool Reader::skip_to_next_value(bool opened, bool& after_comma, bool& more) {
    after_comma = false;
    bool accept_comma = !opened;
    for (;;) {
        const auto current = static_cast<unsigned char>(stack_.back());
        const auto q = skip_whitespace();
        if (q == ',' && accept_comma) {
            advance();
            after_comma = true;
            more = true;
            return true;
        }
        const bool closes = (q == ']' && current == '[') || (q == '}' && current == '{');
        if (!closes) {
            if (!q) return fail_at_next(current == '[' ? eof_list : eof_object);
            if (accept_comma)
                return fail_at_next(current == '[' ? expected_list_comma : expected_object_comma);
            more = true;  // the first value of the container just opened
            return true;
        }
        advance();
        stack_.pop_back();
        if (stack_.empty()) {
            more = false;
            return true;
        }
        accept_comma = true;
    }
}

// Inside an object, before a value: its key and the colon. An empty object is
// closed before this; a closing brace here follows a comma.
bool Reader::skip_member_key() {
    const auto k = skip_whitespace();
    if (!k) return fail_at_next(eof_value);
    if (*k == '}') return fail_at_next(trailing_comma);
    if (*k != '"') return fail_at_next(key_must_be_string);
    advance();
    if (!skip_string()) return false;
    const auto c = skip_whitespace();
    if (!c) return fail_at_next(eof_object);
    if (*c != ':') return fail_at_next(expected_colon);
    advance();
    return true;
}

// --- containers -------------------------------------------------------------------

bool Reader::refuse_type(std::string_view expected) {
    std::string found;
    const unsigned char c = peek_or_nul();
    switch (c) {
        case 'n':
            advance();
            if (!expect_word("ull")) return false;
            found = "null";
            break;
        case 't':
            advance();
            if (!expect_word("rue")) return false;
            found = "boolean `true`";
            break;
        case 'f':
            advance();
            if (!expect_word("alse")) return false;
            found = "boolean `false`";
            break;
        case '"': {
            advance();
            std::string s;
            if (!read_string_body(s)) return false;
            found = describe_value(Value(std::move(s)));
            break;
        }
        case '[':
            found = "sequence";
            break;
        case '{':
            found = "map";
            break;
        default: {
            Number n{};
            if (c == '-') {
                advance();
                if (!read_number_from(false, n)) return false;
            } else if (is_digit(c)) {
                if (!read_number_from(true, n)) return false;
            } else {
                return fail_at_next(expected_value);
            }
            found = describe(n);
        }
    }
    custom(invalid_type_message(found, expected));
    place_fault_here();
    return false;
}

bool Reader::begin_struct(std::string_view expected, Form& form) {
    if (failed()) return false;
    const auto p = skip_whitespace();
    if (!p) return fail_at_next(eof_value);
    if (*p == '[' || *p == '{') {
        if (!enter()) return false;
        advance();
        form = *p == '[' ? Form::Seq : Form::Map;
        return true;
    }
    return refuse_type(expected);
}

bool Reader::begin_seq(std::string_view expected) {
    if (failed()) return false;
    const auto p = skip_whitespace();
    if (!p) return fail_at_next(eof_value);
    if (*p != '[') return refuse_type(expected);
    if (!enter()) return false;
    advance();
    return true;
}

bool Reader::next_element(bool& first, bool& has) {
    if (failed()) return false;
    auto p = skip_whitespace();
    if (p == ']') {
        has = false;
        return true;
    }
    if (p == ',' && !first) {
        advance();
        p = skip_whitespace();
    } else if (p) {
        if (!first) return fail_at_next(expected_list_comma);
        first = false;
    } else {
        return fail_at_next(eof_list);
    }
    if (p == ']') return fail_at_next(trailing_comma);
    if (!p) return fail_at_next(eof_value);
    has = true;
    return true;
}

bool Reader::next_key(bool& first, std::string_view& key, bool& has) {
    if (failed()) return false;
    auto p = skip_whitespace();
    if (p == '}') {
        has = false;
        return true;
    }
    if (p == ',' && !first) {
        advance();
        p = skip_whitespace();
    } else if (p) {
        if (!first) return fail_at_next(expected_object_comma);
        first = false;
    } else {
        return fail_at_next(eof_object);
    }
    if (p == '"') {
        advance();
        if (!read_string_view(key)) return false;
        has = true;
        return true;
    }
    if (p == '}') return fail_at_next(trailing_comma);
    if (p) return fail_at_next(key_must_be_string);
    return fail_at_next(eof_value);
}

bool Reader::next_value() {
    if (failed()) return false;
    const auto p = skip_whitespace();
    if (p == ':') {
        advance();
        return true;
    }
    if (p) return fail_at_next(expected_colon);
    return fail_at_next(eof_object);
}

bool Reader::end_container(unsigned char close, bool ok) {
    leave();
    // Runs even after a fault inside: where it stops places a fault that has
    // no position yet (a missing or repeated field, a short array).
    bool closed = false;
    const auto p = skip_whitespace();
    if (p == close) {
        advance();
        closed = true;
    } else if (close == ']') {
        if (p == ',') {
            advance();
            const auto q = skip_whitespace();
            fail_at_next(q == ']' ? trailing_comma : trailing_characters);
        } else if (p) {
            fail_at_next(trailing_characters);
        } else {
            fail_at_next(eof_list);
        }
    } else {
        if (p == ',')
            fail_at_next(trailing_comma);
        else if (p)
            fail_at_next(trailing_characters);
        else
            fail_at_next(eof_object);
    }
    if (!ok || !closed) {
        place_fault_here();
        return false;
    }
    return true;
}

bool Reader::end_seq(bool ok) {
    return end_container(']', ok);
}
bool Reader::end_map(bool ok) {
    return end_container('}', ok);
}

// --- DOM --------------------------------------------------------------------------

// Every value read goes onto one stack (values_), where it is built in place;
// an array or object takes its elements off the stack when it closes, and is
// so allocated once, at its final size, rather than grown element by element.
// The keys of the open objects wait on a stack of their own (keys_).
bool Reader::read_any(Value& out) {
    if (failed()) return false;
    const std::size_t base = values_.size();
    const std::size_t key_base = keys_.size();
    const bool ok = push_any();
    if (ok) out = std::move(values_.back());
    // After a fault, what the open containers had read is dropped.
    values_.resize(base);
    keys_.resize(key_base);
    key_marks_.resize(key_base);
    return ok;
}

bool Reader::push_any() {
    const auto p = skip_whitespace();
    if (!p) return fail_at_next(eof_value);
    switch (*p) {
        case 'n':
        case 't':
        case 'f':
            return push_literal(*p);
        case '"': {
            advance();
            std::string_view s;
            if (!read_string_view(s)) return false;
            values_.emplace_back(s);
            return true;
        }
        case '[':
            return push_array();
        case '{':
            return push_object();
        default:
            return push_number();
    }
}

// null, true or false, from its first letter.
bool Reader::push_literal(unsigned char first) {
    advance();
    switch (first) {
        case 'n':
            if (!expect_word("ull")) return false;
            values_.emplace_back();
            return true;
        case 't':
            if (!expect_word("rue")) return false;
            values_.emplace_back(true);
            return true;
        default:
            if (!expect_word("alse")) return false;
            values_.emplace_back(false);
            return true;
    }
}

bool Reader::push_array() {
    if (!enter()) return false;
    advance();
    const std::size_t base = values_.size();
    bool ok = true;
    bool first = true;
    for (;;) {
        bool has = false;
        if (!next_element(first, has)) {
            ok = false;
            break;
        }
        if (!has) break;
        if (!push_any()) {
            ok = false;
            break;
        }
    }
    if (!end_seq(ok)) return false;
    const auto from = values_.begin() + static_cast<std::ptrdiff_t>(base);
    Array items(std::make_move_iterator(from), std::make_move_iterator(values_.end()));
    values_.erase(from, values_.end());
    values_.emplace_back(std::move(items));
    return true;
}

namespace {

// Cheap to compare, equal for equal keys: most different keys of an object
// differ here already, which spares comparing their texts.
std::uint32_t key_mark(std::string_view k) {
    if (k.empty()) return 0;
    return static_cast<std::uint32_t>(k.size()) ^
           (static_cast<std::uint32_t>(static_cast<unsigned char>(k.front())) << 8) ^
           (static_cast<std::uint32_t>(static_cast<unsigned char>(k[k.size() / 2])) << 16) ^
           (static_cast<std::uint32_t>(static_cast<unsigned char>(k.back())) << 24);
}

}  // namespace

// A repeated key keeps its first place and its last value, unless every
// member is kept (keep_repeated_keys).
bool Reader::push_object() {
    if (!enter()) return false;
    advance();
    const std::size_t value_base = values_.size();
    const std::size_t key_base = keys_.size();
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
        // Where the key stands already, looked up before its value is read, while
        // the view is still valid.
        const std::size_t count = keys_.size() - key_base;
        std::size_t at = count;
        if (!keep_repeated_ && count < 16) {
            const std::uint32_t mark = key_mark(k);
            for (std::size_t i = 0; i < count; ++i)
                if (key_marks_[key_base + i] == mark && keys_[key_base + i] == k) at = i;
        } else if (!keep_repeated_) {
            if (index.empty())
                for (std::size_t i = 0; i < count; ++i) index.emplace(keys_[key_base + i], i);
            auto [it, inserted] = index.emplace(std::string(k), count);
            if (!inserted) at = it->second;
        }
        if (at == count) {
            keys_.emplace_back(k);
            key_marks_.push_back(key_mark(k));
        }
        if (!next_value() || !push_any()) {
            ok = false;
            break;
        }
        if (at < count) {
            values_[value_base + at] = std::move(values_.back());
            values_.pop_back();
        }
    }
    if (!end_map(ok)) return false;
    const std::size_t count = keys_.size() - key_base;
    Object members;
    members.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        members.emplace_back(std::move(keys_[key_base + i]), std::move(values_[value_base + i]));
    keys_.resize(key_base);
    key_marks_.resize(key_base);
    values_.resize(value_base);
    values_.emplace_back(std::move(members));
    return true;
}

// A whole number of up to 18 digits, the most common by far, is read here
// directly; any other number, and every fault, by read_number_from.
bool Reader::push_number() {
    const auto* s = reinterpret_cast<const unsigned char*>(text_.data());
    const std::size_t n = text_.size();
    const bool negative = s[pos_] == '-';
    std::size_t i = pos_ + (negative ? 1 : 0);
    const std::size_t first_digit = i;
    std::uint64_t v = 0;
    const std::size_t limit = std::min(n, first_digit + 18);
    while (i < limit && is_digit(s[i])) v = v * 10 + (s[i++] - '0');
    const std::size_t digits = i - first_digit;
    const bool plain = digits > 0 && (digits == 1 || s[first_digit] != '0') &&
                       (i == n || (!is_digit(s[i]) && s[i] != '.' && s[i] != 'e' && s[i] != 'E'));
    // -0 is a floating point value: left to the general reading.
    if (plain && !(negative && v == 0)) {
        pos_ = i;
        if (negative)
            values_.emplace_back(-static_cast<std::int64_t>(v));
        else
            values_.emplace_back(v);
        return true;
    }
    Number num{};
    if (negative) {
        advance();
        if (!read_number_from(false, num)) return false;
    } else if (is_digit(s[pos_])) {
        if (!read_number_from(true, num)) return false;
    } else {
        return fail_at_next(expected_value);
    }
    switch (num.kind) {
        case Number::Kind::U64:
            values_.emplace_back(num.u);
            break;
        case Number::Kind::I64:
            values_.emplace_back(num.i);
            break;
        case Number::Kind::F64:
            values_.emplace_back(num.f);
            break;
    }
    return true;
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