/*
 * Holds the fault texts of the archive reader as constants. The number, string, array and object
 * readers each pick from them, so one fault gets the same wording wherever it is met. It also
 * defines the digit test that the number readers share.
 */
#pragma once
// What the archive reader says of a fault, shared by its source files. The
// texts are those the files' readers are known by: keep them byte for byte.

#include <string_view>

namespace dv::json::fault {

// Also used for a number cut off by the end of the text, for example "1." or "1e-", whether the
// number is read or skipped.
inline constexpr std::string_view eof_value = "EOF while parsing a value";
inline constexpr std::string_view eof_list = "EOF while parsing a list";
inline constexpr std::string_view eof_object = "EOF while parsing an object";
inline constexpr std::string_view eof_string = "EOF while parsing a string";
inline constexpr std::string_view expected_colon = "expected `:`";
inline constexpr std::string_view expected_list_comma = "expected `,` or `]`";
inline constexpr std::string_view expected_object_comma = "expected `,` or `}`";
inline constexpr std::string_view expected_ident = "expected ident";
inline constexpr std::string_view expected_value = "expected value";
inline constexpr std::string_view invalid_escape = "invalid escape";
// Used for a second leading zero, for a '.' or an exponent with no digit after it, and for a first
// character that cannot start a number.
inline constexpr std::string_view invalid_number = "invalid number";
inline constexpr std::string_view number_out_of_range = "number out of range";
inline constexpr std::string_view invalid_code_point = "invalid unicode code point";
inline constexpr std::string_view control_character =
    "control character (\\u0000-\\u001F) found while parsing a string";
inline constexpr std::string_view key_must_be_string = "key must be a string";
inline constexpr std::string_view lone_leading_surrogate = "lone leading surrogate in hex escape";
inline constexpr std::string_view trailing_comma = "trailing comma";
inline constexpr std::string_view trailing_characters = "trailing characters";
inline constexpr std::string_view unexpected_end_of_hex = "unexpected end of hex escape";
inline constexpr std::string_view recursion_limit = "recursion limit exceeded";

}  // namespace dv::json::fault

namespace dv::json::detail {

// Takes unsigned char, so bytes above 0x7F compare as large values. The readers pass 0 at the end
// of the text, which is not a digit.
inline bool is_digit(unsigned char c) {
    return c >= '0' && c <= '9';
}

}  // namespace dv::json::detail
