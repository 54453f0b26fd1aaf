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
#include <vector>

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
    unsigned char peek_or_nul() const noexcept {
        return pos_ < text_.size() ? static_cast<unsigned char>(text_[pos_]) : 0;
    }
    void advance() noexcept { ++pos_; }
    // Most often nothing is to be skipped: that is seen here, without a call.
    std::optional<unsigned char> skip_whitespace() noexcept {
        if (pos_ < text_.size() && static_cast<unsigned char>(text_[pos_]) > ' ')
            return static_cast<unsigned char>(text_[pos_]);
        return skip_blanks();
    }
    std::optional<unsigned char> skip_blanks() noexcept;

    // A fault at `index`, at the reader's place, or at the character that stands
    // next (where the reader puts most of its faults).
    bool fail_at(std::string_view reason, std::size_t index);
    bool fail_here(std::string_view reason) { return fail_at(reason, pos_); }
    bool fail_at_next(std::string_view reason);
    // Gives a fault recorded without a position (custom) the reader's place.
    void place_fault_here();
    bool enter();
    void leave() noexcept { ++remaining_depth_; }
    // The rest of `null`, `true` or `false` after its first letter.
    bool expect_word(std::string_view rest);

    // Numbers (reader_numbers.cpp), after their minus sign if any: exact within
    // 64 bits, else the nearest double; refused beyond the double's range.
    bool read_number_from(bool positive, Number& out);
    bool finish_integer(bool positive, std::uint64_t significand, Number& out);
    bool read_digits_beyond_u64(bool positive, std::uint64_t significand, double& out);
    bool read_fraction(bool positive, std::uint64_t significand, int exponent, double& out);
    bool skip_digits_beyond_precision(bool positive, std::uint64_t significand, int exponent,
                                      double& out);
    bool read_exponent(bool positive, std::uint64_t significand, int starting_exp, double& out);
    bool read_exponent_beyond_int(bool positive, bool zero_significand, bool positive_exp,
                                  double& out);
    // significand × 10^exponent.
    bool scale_to_double(bool positive, std::uint64_t significand, int exponent, double& out);
    bool read_number(Number& out, std::string_view expected);
    bool refuse_number(const Number& n, std::string_view expected);
    // "integer `5`", "floating point `1.5`", as the messages name a number.
    static std::string describe(const Number& n);
    bool skip_number();
    bool skip_fraction();
    bool skip_exponent();

    // Strings, after their opening quote.
    bool read_string_body(std::string& out);
    std::size_t plain_run_end(std::size_t i) const noexcept;
    bool read_string_view(std::string_view& out);
    bool read_escape(std::string& out);
    bool read_unicode_escape(std::string& out);
    bool read_hex4(std::uint16_t& out);
    bool skip_string();
    bool skip_escape();

    // The parts of skip_value.
    bool skip_value_start(bool after_comma, bool& opened);
    bool skip_scalar(unsigned char first);
    bool skip_to_next_value(bool opened, bool& after_comma, bool& more);
    bool skip_member_key();

    // The parts of read_any: each reads a value onto values_.
    bool push_any();
    bool push_literal(unsigned char first);
    bool push_array();
    bool push_object();
    bool push_number();

    // Reads the value that stands next and records that it is not `expected`.
    bool refuse_type(std::string_view expected);
    bool end_container(unsigned char close, bool ok);

    std::string_view text_;
    std::size_t pos_ = 0;
    int remaining_depth_ = max_depth;
    bool keep_repeated_ = false;
    std::optional<Fault> fault_;
    std::string scratch_;
    std::string stack_;  // open brackets while skipping a value
    // read_any: the values read and not yet taken by their container, and the
    // keys of the open objects with their marks (for finding repeated keys).
    std::vector<Value> values_;
    std::vector<std::string> keys_;
    std::vector<std::uint32_t> key_marks_;
};

}  // namespace dv::json
