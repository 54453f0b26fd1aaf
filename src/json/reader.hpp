#pragma once
// The streaming reader under `parse` and the typed record reading
// (record.hpp). It reads straight from the text and keeps its place, so that a
// fault is reported where the reader stood when it met it: after a scalar that
// has the wrong type, on the bracket of a container that has the wrong type,
// after the closing brace of an object that lacks a field, after the key that
// is repeated. Most code should use `parse` or `from_json` instead.
//
// Every operation returns false once a fault is recorded; the first fault is
// kept and later operations do nothing.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "json/json.hpp"

namespace dv::json {

class Reader {
public:
    explicit Reader(std::string_view text) noexcept : text_(text) {}

    bool failed() const noexcept { return fault_.has_value(); }
    // The recorded fault with its message and position.
    ParseError error() const;

    // After the value: only whitespace may follow ("trailing characters").
    bool end();

    // Scalars (leading whitespace skipped).
    bool read_i64(std::int64_t& out);
    bool read_u32(std::uint32_t& out);
    bool read_string(std::string& out);
    // Reads `null` when it stands next (is_null = true); otherwise reads nothing.
    bool read_null(bool& is_null);

    // Containers. `expected` names the wanted value in an "invalid type"
    // message ("a sequence", "struct ExportMeta").
    enum class Form { Seq, Map };
    bool begin_struct(std::string_view expected, Form& form);  // '[' or '{'
    bool begin_seq(std::string_view expected);                 // '['
    // Inside an array: has = false at its closing bracket. `first` belongs to
    // the caller, true before the first element.
    bool next_element(bool& first, bool& has);
    // Inside an object: has = false at its closing brace. The key stays valid
    // until the next read.
    bool next_key(bool& first, std::string_view& key, bool& has);
    // The colon between a key and its value.
    bool next_value();
    // Reads a well-formed value of any kind and drops it (any depth).
    bool skip_value();
    // Closes the array / object opened by begin_*; `ok` is false when reading
    // its content failed (the closing is then only used to place the fault).
    bool end_seq(bool ok);
    bool end_map(bool ok);

    // Records a fault without position; the enclosing container places it.
    bool custom(std::string reason);

    // A whole value into a DOM value. A repeated key of an object keeps its first
    // place and the last value, unless keep_repeated_keys() was called: then every
    // member is kept.
    bool read_any(Value& out);
    void keep_repeated_keys() noexcept { keep_repeated_ = true; }

private:
    struct Number {
        enum class Kind { U64, I64, F64 } kind;
        std::uint64_t u = 0;
        std::int64_t i = 0;
        double f = 0;
    };
    struct Fault {
        std::string reason;
        std::size_t index = 0;
        bool positioned = false;
    };

    std::optional<unsigned char> peek() const noexcept {
        if (pos_ < text_.size()) return static_cast<unsigned char>(text_[pos_]);
        return std::nullopt;
    }
    unsigned char peek_or_null() const noexcept {
        return pos_ < text_.size() ? static_cast<unsigned char>(text_[pos_]) : 0;
    }
    void eat_char() noexcept { ++pos_; }
    std::optional<unsigned char> parse_whitespace() noexcept;

    bool fail_at(std::string_view reason, std::size_t index);
    bool error(std::string_view reason) { return fail_at(reason, pos_); }
    bool peek_error(std::string_view reason);
    void fix_position();
    bool enter();
    void leave() noexcept { ++remaining_depth_; }

    bool parse_ident(std::string_view rest);
    bool parse_integer(bool positive, Number& out);
    bool parse_number(bool positive, std::uint64_t significand, Number& out);
    bool parse_long_integer(bool positive, std::uint64_t significand, double& out);
    bool parse_decimal(bool positive, std::uint64_t significand, int exponent, double& out);
    bool parse_decimal_overflow(bool positive, std::uint64_t significand, int exponent,
                                double& out);
    bool parse_exponent(bool positive, std::uint64_t significand, int starting_exp, double& out);
    bool parse_exponent_overflow(bool positive, bool zero_significand, bool positive_exp,
                                 double& out);
    bool f64_from_parts(bool positive, std::uint64_t significand, int exponent, double& out);
    bool read_number(Number& out, std::string_view expected);
    bool invalid_number_value(const Number& n, std::string_view expected);

    bool parse_str(std::string& out);
    bool parse_str_view(std::string_view& out);
    bool parse_escape(std::string& out);
    bool parse_unicode_escape(std::string& out);
    bool decode_hex_escape(std::uint16_t& out);
    bool ignore_str();
    bool ignore_escape();
    bool ignore_integer();
    bool ignore_decimal();
    bool ignore_exponent();

    bool peek_invalid_type(std::string_view expected);
    bool end_container(unsigned char close, bool ok);

    std::string_view text_;
    std::size_t pos_ = 0;
    int remaining_depth_ = max_depth;
    bool keep_repeated_ = false;
    std::optional<Fault> fault_;
    std::string scratch_;
    std::string stack_;  // open brackets while skipping a value
};

}  // namespace dv::json
