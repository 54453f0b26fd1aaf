// The archive reader's numbers: integers read exactly within 64 bits, longer
// ones and those with a fraction or an exponent as the nearest double, and
// the same forms skipped unread.
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "json/reader.hpp"
#include "json/reader_faults.hpp"
#include "json/record.hpp"

namespace dv::json {

using namespace fault;
using detail::is_digit;

namespace {

// Would a * 10 + b exceed max?
template <class U>
bool overflows(U a, U b, U max) {
    // For uint64 max, max / 10 is 1844674407370955161 and max % 10 is 5. So with a =
    // 1844674407370955161, the digit b = 6 overflows and b = 5 does not.
    return a >= max / 10 && (a > max / 10 || b > max % 10);
}

// Exact powers of ten 1e0 ... 1e308, as the literals give them. strtod, not
// from_chars: libc++ 16 (the fuzzing build) has no floating-point from_chars.
const std::array<double, 309>& pow10_table() {
    static const std::array<double, 309> table = [] {
        std::array<double, 309> t{};
        for (int i = 0; i < 309; ++i) {
            // The rest of buf is zero and to_chars stops one byte early, so "1e" plus at most
            // three digits stays nul-terminated for strtod.
            char buf[8] = {'1', 'e'};
            std::to_chars(buf + 2, buf + sizeof buf - 1, i);
            t[static_cast<std::size_t>(i)] = std::strtod(buf, nullptr);
        }
        return t;
    }();
    return table;
}

}  // namespace

std::string Reader::describe(const Number& n) {
    switch (n.kind) {
        case Number::Kind::U64:
            return "integer `" + std::to_string(n.u) + "`";
        case Number::Kind::I64:
            return "integer `" + std::to_string(n.i) + "`";
        case Number::Kind::F64:
            break;
    }
    // Reached only for F64; the two integer kinds return above.
    return "floating point `" + describe_double(n.f) + "`";
}

// The first character is consumed at once. For "01" the fault is placed at the '1'. For
// 18446744073709551616 the final '6' would overflow, so it is left unread and handed on with
// significand 1844674407370955161.
bool Reader::read_number_from(bool positive, Number& out) {
    if (pos_ >= text_.size()) return fail_here(eof_value);
    const auto c = static_cast<unsigned char>(text_[pos_++]);
    if (c == '0') {
        // Only one leading zero.
        if (is_digit(peek_or_nul())) return fail_at_next(invalid_number);
        return finish_integer(positive, 0, out);
    }
    // pos_ has already passed the bad character, so the fault is placed just after it.
    if (c < '1' || c > '9') return fail_here(invalid_number);
    std::uint64_t significand = c - '0';
    constexpr std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
    for (;;) {
        const unsigned char d = peek_or_nul();
        if (!is_digit(d)) return finish_integer(positive, significand, out);
        const std::uint64_t digit = d - '0';
        if (overflows(significand, digit, max)) {
            // Too long for 64 bits: read on as a floating point value.
            double f = 0;
            if (!read_digits_beyond_u64(positive, significand, f)) return false;
            out = Number{Number::Kind::F64, 0, 0, f};
            return true;
        }
        advance();
        significand = significand * 10 + digit;
    }
}

// The character after the integer digits decides the kind. A '.' or 'e' gives a double, and
// otherwise the sign picks U64 or I64.
bool Reader::finish_integer(bool positive, std::uint64_t significand, Number& out) {
    const unsigned char c = peek_or_nul();
    double f = 0;
    if (c == '.') {
        if (!read_fraction(positive, significand, 0, f)) return false;
        out = Number{Number::Kind::F64, 0, 0, f};
    } else if (c == 'e' || c == 'E') {
        if (!read_exponent(positive, significand, 0, f)) return false;
        out = Number{Number::Kind::F64, 0, 0, f};
    } else if (positive) {
        out = Number{Number::Kind::U64, significand, 0, 0};
    } else {
        // Negation in unsigned arithmetic. 9223372036854775808 gives INT64_MIN, which is negative
        // and kept as I64. 9223372036854775809 wraps to a non-negative value and 0 gives 0 (the
        // text "-0"), so both become doubles.
        const auto neg = static_cast<std::int64_t>(std::uint64_t{0} - significand);
        // Below the signed range, or -0: a floating point value.
        if (neg >= 0)
            out = Number{Number::Kind::F64, 0, 0, -static_cast<double>(significand)};
        else
            out = Number{Number::Kind::I64, 0, neg, 0};
    }
    return true;
}

// Each digit past 64 bits is dropped and raises the exponent by one, so the value is truncated,
// not rounded. "184467440737095516160" becomes significand 1844674407370955161 with exponent 2.
bool Reader::read_digits_beyond_u64(bool positive, std::uint64_t significand, double& out) {
    int exponent = 0;
    for (;;) {
        const unsigned char c = peek_or_nul();
        if (is_digit(c)) {
            advance();
            ++exponent;
        } else if (c == '.') {
            return read_fraction(positive, significand, exponent, out);
        } else if (c == 'e' || c == 'E') {
            return read_exponent(positive, significand, exponent, out);
        } else {
            return scale_to_double(positive, significand, exponent, out);
        }
    }
}

// Fraction digits join the significand and lower the exponent, so "1.25" becomes 125 with exponent
// -2. After an integer longer than 64 bits, the first fraction digit already overflows and control
// goes to skip_digits_beyond_precision.
bool Reader::read_fraction(bool positive, std::uint64_t significand, int exponent_before,
                           double& out) {
    advance();  // '.'
    int exponent_after = 0;
    constexpr std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
    while (is_digit(peek_or_nul())) {
        const std::uint64_t digit = peek_or_nul() - '0';
        if (overflows(significand, digit, max))
            return skip_digits_beyond_precision(positive, significand,
                                                exponent_before + exponent_after, out);
        advance();
        significand = significand * 10 + digit;
        --exponent_after;
    }
    // No digit after the '.'. The fault names the end of the text if nothing follows, and
    // otherwise the character that stands there.
    if (exponent_after == 0) {
        if (peek()) return fail_at_next(invalid_number);
        return fail_at_next(eof_value);
    }
    const int exponent = exponent_before + exponent_after;
    const unsigned char c = peek_or_nul();
    if (c == 'e' || c == 'E') return read_exponent(positive, significand, exponent, out);
    return scale_to_double(positive, significand, exponent, out);
}

// These digits come after the point, so dropping them leaves the exponent unchanged.
bool Reader::skip_digits_beyond_precision(bool positive, std::uint64_t significand, int exponent,
                                          double& out) {
    // Further digits cannot change the value any more.
    while (is_digit(peek_or_nul())) advance();
    const unsigned char c = peek_or_nul();
    if (c == 'e' || c == 'E') return read_exponent(positive, significand, exponent, out);
    return scale_to_double(positive, significand, exponent, out);
}

// At least one digit must follow the optional sign. For "1.5e3", the significand 15 with
// starting_exp -1 plus exp 3 gives final_exp 2, that is 1500.
bool Reader::read_exponent(bool positive, std::uint64_t significand, int starting_exp,
                           double& out) {
    advance();  // 'e' or 'E'
    bool positive_exp = true;
    const unsigned char sign = peek_or_nul();
    if (sign == '+') {
        advance();
    } else if (sign == '-') {
        advance();
        positive_exp = false;
    }
    if (pos_ >= text_.size()) return fail_here(eof_value);
    const auto next = static_cast<unsigned char>(text_[pos_++]);
    if (!is_digit(next)) return fail_here(invalid_number);
    int exp = next - '0';
    constexpr int max = std::numeric_limits<int>::max();
    while (is_digit(peek_or_nul())) {
        const int digit = peek_or_nul() - '0';
        // The digit is consumed before the overflow test, unlike in the significand loops.
        // read_exponent_beyond_int then skips only the digits after it.
        advance();
        if (overflows(exp, digit, max))
            return read_exponent_beyond_int(positive, significand == 0, positive_exp, out);
        exp = exp * 10 + digit;
    }
    // Summed in long long and clamped to the int range, so a large starting_exp cannot wrap.
    // scale_to_double still sees an out-of-range exponent.
    const long long wide = positive_exp ? static_cast<long long>(starting_exp) + exp
                                        : static_cast<long long>(starting_exp) - exp;
    const int final_exp = static_cast<int>(std::clamp<long long>(
        wide, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    return scale_to_double(positive, significand, final_exp, out);
}

// An exponent too large for an int with a nonzero significand and a plus sign is refused. A zero
// significand or a minus sign gives a zero that keeps the number's sign.
bool Reader::read_exponent_beyond_int(bool positive, bool zero_significand, bool positive_exp,
                                      double& out) {
    // Refused rather than read as an infinity.
    if (!zero_significand && positive_exp) return fail_here(number_out_of_range);
    while (is_digit(peek_or_nul())) advance();
    out = positive ? 0.0 : -0.0;
    return true;
}

// The significand is first rounded to a double, then multiplied or divided once by a table power
// when |exponent| ≤ 308. For 1e-400, the loop divides by 1e308 (exponent becomes -92), and the
// next division underflows to 0.
bool Reader::scale_to_double(bool positive, std::uint64_t significand, int exponent, double& out) {
    const auto& pow10 = pow10_table();
    double f = static_cast<double>(significand);
    for (;;) {
        const long long magnitude = std::llabs(static_cast<long long>(exponent));
        if (exponent != std::numeric_limits<int>::min() && magnitude < 309) {
            const double p = pow10[static_cast<std::size_t>(magnitude)];
            if (exponent >= 0) {
                f *= p;
                if (std::isinf(f)) return fail_here(number_out_of_range);
            } else {
                f /= p;
            }
            break;
        }
        // A zero significand stays zero for any exponent, so "0e999" is read as 0.
        if (f == 0.0) break;
        // A positive exponent beyond the table with a nonzero value would overflow.
        if (exponent >= 0) return fail_here(number_out_of_range);
        f /= 1e308;
        exponent += 308;
    }
    out = positive ? f : -f;
    return true;
}

// An EOF is placed at the character that stands next. A '-' is consumed here, so read_number_from
// always sees the first digit. Any other value, such as a string or a bracket, goes to
// refuse_type.
bool Reader::read_number(Number& out, std::string_view expected) {
    if (failed()) return false;
    const auto p = skip_whitespace();
    if (!p) return fail_at_next(eof_value);
    if (*p == '-') {
        advance();
        return read_number_from(false, out);
    }
    if (is_digit(*p)) return read_number_from(true, out);
    return refuse_type(expected);
}

bool Reader::refuse_number(const Number& n, std::string_view expected) {
    const std::string found = describe(n);
    // A double gives "invalid type", and an integer out of range gives "invalid value".
    if (n.kind == Number::Kind::F64)
        custom(invalid_type_message(found, expected));
    else
        custom(invalid_value_message(found, expected));
    // The fault is placed at the reader's place, just after the number.
    place_fault_here();
    return false;
}

bool Reader::read_i64(std::int64_t& out) {
    Number n{};
    if (!read_number(n, "i64")) return false;
    switch (n.kind) {
        case Number::Kind::I64:
            out = n.i;
            return true;
        case Number::Kind::U64:
            // 9223372036854775807 fits. 9223372036854775808 stays U64 and is refused as an invalid
            // value.
            if (n.u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
                out = static_cast<std::int64_t>(n.u);
                return true;
            }
            break;
        case Number::Kind::F64:
            break;
    }
    return refuse_number(n, "i64");
}

bool Reader::read_u32(std::uint32_t& out) {
    Number n{};
    if (!read_number(n, "u32")) return false;
    // Any negative integer is I64 and refused. "-0" is a double and refused as an invalid type.
    if (n.kind == Number::Kind::U64 && n.u <= std::numeric_limits<std::uint32_t>::max()) {
        out = static_cast<std::uint32_t>(n.u);
        return true;
    }
    return refuse_number(n, "u32");
}

// The faults of a skipped number are told as those of a kept one: a number cut by
// the end of the text is "EOF while parsing a value".
bool Reader::skip_number() {
    // Starts at the first digit and checks the same grammar as read_number_from, with the same
    // faults at the same places, but computes no value.
    if (pos_ >= text_.size()) return fail_here(eof_value);
    const auto c = static_cast<unsigned char>(text_[pos_++]);
    if (c == '0') {
        if (is_digit(peek_or_nul())) return fail_at_next(invalid_number);
    } else if (c >= '1' && c <= '9') {
        while (is_digit(peek_or_nul())) advance();
    } else {
        return fail_here(invalid_number);
    }
    const unsigned char n = peek_or_nul();
    if (n == '.') return skip_fraction();
    if (n == 'e' || n == 'E') return skip_exponent();
    return true;
}

bool Reader::skip_fraction() {
    advance();
    bool digit = false;
    while (is_digit(peek_or_nul())) {
        advance();
        digit = true;
    }
    // Same choice as in read_fraction: the end of the text, or the character that stands after the
    // '.'.
    if (!digit) return fail_at_next(peek() ? invalid_number : eof_value);
    const unsigned char n = peek_or_nul();
    if (n == 'e' || n == 'E') return skip_exponent();
    return true;
}

bool Reader::skip_exponent() {
    advance();
    const unsigned char s = peek_or_nul();
    if (s == '+' || s == '-') advance();
    // A sign with nothing after it, as in "1e+", is an EOF and not an invalid number.
    if (pos_ >= text_.size()) return fail_here(eof_value);
    if (!is_digit(static_cast<unsigned char>(text_[pos_++]))) return fail_here(invalid_number);
    while (is_digit(peek_or_nul())) advance();
    return true;
}

}  // namespace dv::json
