#pragma once
// Participant list files: a comma-separated reader and writer.
//
// Reading: an optional UTF-8 byte-order mark at the very start is skipped;
// records end at CR LF, a lone LF or a lone CR; empty lines are skipped
// wherever they stand; a field that begins with a double quote is quoted (two
// double quotes inside stand for one, commas and line ends belong to it);
// nothing is trimmed. The first record is the header row and every following
// record must have exactly as many fields.
//
// Writing: fields are quoted only when they hold a comma, a double quote, a
// CR or a LF; every record ends with a single LF; no byte-order mark.

#include <cstdint>
#include <expected>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace dv::csv {

// Where a record starts: byte offset in the text (the byte-order mark
// included), line (from 1) and record index (the header row is record 0).
struct Position {
    std::uint64_t byte = 0;
    std::uint64_t line = 1;
    std::uint64_t record = 0;
    friend bool operator==(const Position&, const Position&) = default;
};

// Why a whole number did not read.
enum class IntErrorKind {
    Empty,         // nothing to read
    InvalidDigit,  // a character that is not a digit (or a sign alone)
    PosOverflow,   // above the signed 64-bit range
    NegOverflow,   // below it
};

enum class ErrorKind {
    Io,              // the writer could not store its output
    Utf8,            // a record of the reader is not UTF-8 text
    UnequalLengths,  // a record with another field count than the header row
    Deserialize,     // a record that does not read as the row record
};

// What went wrong in a record that does not read as a row record.
enum class DeserializeKind {
    ParseInt,        // `field` holds the column index, `int_error` the cause
    MissingField,    // `name` is the missing column
    DuplicateField,  // `name` is the column named twice
};

// The CSV reader's and writer's error, kept as a value; `AppError::Csv`
// wraps it whole.
struct Error {
    ErrorKind kind = ErrorKind::Io;
    std::optional<Position> pos;
    // UnequalLengths
    std::uint64_t expected_len = 0;
    std::uint64_t len = 0;
    // Deserialize
    DeserializeKind deserialize = DeserializeKind::ParseInt;
    std::optional<std::uint64_t> field;
    IntErrorKind int_error = IntErrorKind::InvalidDigit;
    std::string name;
    // Io and Utf8: the cause in words
    std::string message;

    // What failed and where, for the error output, e.g.
    // "record 2 (line 3, byte 40): 4 fields where the header row has 3".
    std::string diagnostic() const;

    static Error io(std::string message);
};

// The fields of one record, as views into the text being read.
using Record = std::vector<std::string_view>;

// Splits a text into records; knows nothing of headers. Fields are not
// copied: a quoted field is unquoted where it stands in the text (it only
// gets shorter), so the text is changed behind the reader and must outlive
// the records it gives.
class Reader {
  public:
    explicit Reader(std::span<char> text);
    // The next record, or none at the end of the text.
    std::optional<Record> next_record();
    // Where the record last returned by next_record() started.
    Position record_position() const { return record_pos_; }

  private:
    std::span<char> text_;
    std::size_t at_ = 0;
    std::uint64_t line_ = 1;
    std::uint64_t record_ = 0;
    Position record_pos_{};
};

// A reader whose first record is the header row.
class HeaderReader {
  public:
    explicit HeaderReader(std::span<char> text);
    // The header row; empty when the text holds no record at all.
    const Record& headers() const { return headers_; }
    // The next participant record (none at the end), or the error of a record
    // that is not UTF-8 or whose field count differs from the header row's.
    std::expected<std::optional<Record>, Error> next();
    Position record_position() const { return reader_.record_position(); }

  private:
    Reader reader_;
    Record headers_;
    bool headers_utf8_ = true;
    Position header_pos_{};
};

// Collects the file in memory. Every record must have as many fields as the
// first one written.
class Writer {
  public:
    std::expected<void, Error> write_record(std::span<const std::string_view> fields);
    std::expected<void, Error> write_record(std::initializer_list<std::string_view> fields) {
        return write_record(std::span<const std::string_view>(fields.begin(), fields.size()));
    }
    // Hands over the bytes written; the writer is left empty.
    std::expected<std::string, Error> finish();

  private:
    std::string out_;
    std::optional<std::size_t> field_count_;
    std::optional<Error> failed_;
};

// A `numero` field: decimal digits with an optional leading sign (leading
// zeros allowed), or "0x" followed by hexadecimal digits; signed 64-bit.
std::expected<std::int64_t, IntErrorKind> parse_i64(std::string_view text);
// Decimal only, with an optional leading sign.
std::expected<std::int64_t, IntErrorKind> parse_decimal_i64(std::string_view text);

}  // namespace dv::csv
