#pragma once
// JSON values, the strict reader and the two writers.
//
// The reader's messages follow one fixed wording ("EOF while parsing a value",
// "expected `,` or `]`", ...) and end with " at line L column C": the line
// counted from 1, the column the number of bytes from the start of that line
// to where the reader stood (only LF breaks a line).
//
// Writers: the compact form has no whitespace at all; the pretty form puts
// every member and element on its own line, indented by two spaces a level.
// Texts escape `"`, `\` and the control characters below 0x20 (short forms
// \b \t \n \f \r, otherwise \u00xx in lower case); everything else, non-ASCII
// included, is written unchanged.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace dv::json {

class Value;
using Array = std::vector<Value>;
using Member = std::pair<std::string, Value>;
// Members in insertion order; keys are unique when the value comes from `parse`
// (not from `parse_keeping_repeated_keys`).
using Object = std::vector<Member>;

// Message of the file reader when a text is not UTF-8.
inline constexpr std::string_view invalid_utf8_message = "stream did not contain valid UTF-8";

class Value {
  public:
    enum class Kind { Null, Bool, Int, UInt, Double, String, Array, Object };

    Value() noexcept = default;
    Value(std::nullptr_t) noexcept {}
    Value(bool b) noexcept : data_(b) {}
    // Whole numbers: signed ones are Int; unsigned ones are Int when they fit,
    // UInt above the largest signed 64-bit value (the reader does the same).
    template <class I>
        requires(std::is_integral_v<I> && !std::is_same_v<I, bool> && !std::is_same_v<I, char>)
    Value(I n) noexcept : data_(whole_number(n)) {}
    Value(double d) noexcept : data_(d) {}
    Value(const char* s) : data_(std::string(s)) {}
    Value(std::string_view s) : data_(std::string(s)) {}
    Value(std::string s) noexcept : data_(std::move(s)) {}
    Value(Array a) noexcept : data_(std::move(a)) {}
    Value(Object o) noexcept : data_(std::move(o)) {}
    // An absent optional is null.
    template <class T>
    Value(const std::optional<T>& o) : Value() {
        if (o) *this = Value(*o);
    }

    static Value array() { return Value(Array{}); }
    static Value object() { return Value(Object{}); }

    Kind kind() const noexcept { return static_cast<Kind>(data_.index()); }
    bool is_null() const noexcept { return kind() == Kind::Null; }
    bool is_bool() const noexcept { return kind() == Kind::Bool; }
    // Int or UInt.
    bool is_integer() const noexcept { return kind() == Kind::Int || kind() == Kind::UInt; }
    bool is_double() const noexcept { return kind() == Kind::Double; }
    bool is_number() const noexcept { return is_integer() || is_double(); }
    bool is_string() const noexcept { return kind() == Kind::String; }
    bool is_array() const noexcept { return kind() == Kind::Array; }
    bool is_object() const noexcept { return kind() == Kind::Object; }

    // Unchecked accessors: the kind must match.
    bool as_bool() const { return std::get<bool>(data_); }
    std::int64_t as_int() const { return std::get<std::int64_t>(data_); }
    std::uint64_t as_uint() const { return std::get<std::uint64_t>(data_); }
    double as_double() const { return std::get<double>(data_); }
    const std::string& as_string() const { return std::get<std::string>(data_); }
    std::string& as_string() { return std::get<std::string>(data_); }
    const Array& as_array() const { return std::get<Array>(data_); }
    Array& as_array() { return std::get<Array>(data_); }
    const Object& as_object() const { return std::get<Object>(data_); }
    Object& as_object() { return std::get<Object>(data_); }

    // Checked reads: empty when the kind differs (or the number is not a
    // whole number within the signed 64-bit range).
    std::optional<std::int64_t> get_int64() const noexcept;
    std::optional<std::string_view> get_string() const noexcept;

    // Object member by key (first match); nullptr when absent or not an object.
    const Value* find(std::string_view key) const noexcept;
    Value* find(std::string_view key) noexcept;
    // The last member of that key: what `parse` would have kept of a repeated key.
    const Value* find_last(std::string_view key) const noexcept;

    // Object building: appends the member, or replaces the value of an existing
    // key in place. Turns a null value into an empty object first.
    Value& set(std::string key, Value v);
    // Array building: turns a null value into an empty array first.
    Value& push_back(Value v);

    friend bool operator==(const Value& a, const Value& b) = default;

  private:
    using Data = std::variant<std::nullptr_t, bool, std::int64_t, std::uint64_t, double,
                              std::string, Array, Object>;

    // Built in place rather than assigned over a null: the assignment would first destroy
    // the null through the variant's table of every kind, which GCC's sanitizer builds
    // then report as a text or a list that may be destroyed uninitialised.
    template <class I>
    static Data whole_number(I n) noexcept {
        if constexpr (std::is_signed_v<I>) {
            return static_cast<std::int64_t>(n);
        } else if (static_cast<std::uint64_t>(n) > static_cast<std::uint64_t>(INT64_MAX)) {
            return static_cast<std::uint64_t>(n);
        } else {
            return static_cast<std::int64_t>(n);
        }
    }

    Data data_{nullptr};
};

// A refusal of the reader.
struct ParseError {
    std::string message;   // the full text: reason, then " at line L column C" when known
    std::string reason;    // the text without the position
    std::size_t line = 0;  // 0 when the error has no position (reading from a Value)
    std::size_t column = 0;
};

// The nesting that the reader accepts: deeper arrays or objects are refused
// with "recursion limit exceeded".
inline constexpr int max_depth = 128;

// Reads one whole JSON text (whitespace around the value allowed). Objects keep
// their members in text order; a repeated key keeps its first place and the
// last value.
std::expected<Value, ParseError> parse(std::string_view text);
// Same, but an object keeps every member in text order, a repeated key included, so
// that a record read from the value refuses a repeated field as it does on the text.
std::expected<Value, ParseError> parse_keeping_repeated_keys(std::string_view text);

std::string to_compact(const Value& v);
void write_compact(std::string& out, const Value& v);
std::string to_pretty(const Value& v);
void write_pretty(std::string& out, const Value& v);
// Appends `s` as a JSON string: quoted and escaped as the compact form does.
void append_compact_string(std::string& out, std::string_view s);

// Strict UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF).
bool is_valid_utf8(std::string_view bytes) noexcept;

}  // namespace dv::json
