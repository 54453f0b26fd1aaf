/*
 * A small CSV reader and writer with their shared error type. Reader walks a mutable text buffer
 * record by record and unquotes each field in place within that buffer. HeaderReader takes the
 * first record as the header row and checks each later record for valid UTF-8 and for the header's
 * field count. Writer builds the whole output in memory, quoting only where needed, and hands it
 * over at finish. Error::diagnostic turns any failure into one readable line, and the parse
 * functions read 64-bit integers in decimal or 0x hexadecimal.
 */
#include "csv/csv.hpp"

#include <limits>
#include <new>

#include "json/json.hpp"

namespace dv::csv {

namespace {

// Reader skips one leading copy of these bytes before the first record.
constexpr std::string_view kBom = "\xEF\xBB\xBF";

// Where a record stands, for a diagnostic: "record 2 (line 3, byte 40), field 1: ".
std::string where(const std::optional<Position>& pos,
                  const std::optional<std::uint64_t>& field = {}) {
    std::string out;
    // A position is present only when the error came from reading, and a field index only when a
    // single cell is at fault.
    if (pos)
        out = "record " + std::to_string(pos->record) + " (line " + std::to_string(pos->line) +
              ", byte " + std::to_string(pos->byte) + ")";
    if (field) out += (out.empty() ? "field " : ", field ") + std::to_string(*field);
    // With neither part present the prefix is empty, not a lone ": ".
    return out.empty() ? out : out + ": ";
}

// The text in double quotes, a double quote or a backslash in it preceded by a
// backslash.
std::string quoted(std::string_view s) {
    // For example, the text a"b becomes "a\"b", so the limits of a name in a message stay clear.
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    out += '"';
    return out;
}

std::string_view why_not_a_number(IntErrorKind kind) {
    switch (kind) {
        case IntErrorKind::Empty:
            return "the field is empty";
        case IntErrorKind::InvalidDigit:
            return "a character is not a digit";
        case IntErrorKind::PosOverflow:
            return "above the largest 64-bit integer";
        case IntErrorKind::NegOverflow:
            return "below the smallest 64-bit integer";
    }
    // Reached only for a value outside the enum's four cases.
    return "a character is not a digit";
}

bool is_line_end(char c) {
    return c == '\r' || c == '\n';
}

}  // namespace

// Writer uses this when memory runs out; diagnostic shows the message quoted.
Error Error::io(std::string message) {
    Error e;
    e.kind = ErrorKind::Io;
    e.message = std::move(message);
    return e;
}

std::string Error::diagnostic() const {
    switch (kind) {
        case ErrorKind::Io:
            return "the output could not be stored: " + quoted(message);
        case ErrorKind::Utf8:
            return where(pos, field) + "not UTF-8 text";
        case ErrorKind::UnequalLengths:
            // Reader errors carry a position and are measured against the header row, while Writer
            // errors carry none and are measured against the first record written. For example, 3
            // fields under 4 headers reads "...: 3 fields where the header row has 4".
            return where(pos) + std::to_string(len) + " fields where the " +
                   (pos ? "header row" : "first record") + " has " + std::to_string(expected_len);
        case ErrorKind::Deserialize:
            switch (deserialize) {
                case DeserializeKind::ParseInt:
                    return where(pos, field) + "not a whole number (" +
                           std::string(why_not_a_number(int_error)) + ")";
                case DeserializeKind::MissingField:
                    return where(pos) + "no column " + quoted(name);
                case DeserializeKind::DuplicateField:
                    return where(pos) + "two columns named " + quoted(name);
            }
    }
    // A kind that no case above returns for leaves only its message.
    return message;
}

// ---------------------------------------------------------------- reading

Reader::Reader(std::span<char> text) : text_(text) {
    // The skip happens only at the start; the same bytes later in the text stay as data.
    if (std::string_view(text_.data(), text_.size()).starts_with(kBom)) at_ = kBom.size();
}

std::optional<Record> Reader::next_record() {
    const std::size_t n = text_.size();
    // One line end: CR LF, a lone LF or a lone CR.
    auto consume_line_end = [&] {
        // Called only where at_ is below n and on a CR or LF, so this read stays inside the text.
        if (text_[at_] == '\r') {
            ++at_;
            if (at_ < n && text_[at_] == '\n') ++at_;
        } else {
            ++at_;
        }
        ++line_;
    };

    while (at_ < n && is_line_end(text_[at_])) consume_line_end();
    // Any run of line ends before a record is skipped, so blank lines give no empty record, and a
    // text made only of line ends gives no record at all.
    if (at_ >= n) return std::nullopt;

    // Taken before the fields are read, so a diagnostic points at the place where the record
    // starts.
    record_pos_ = Position{at_, line_, record_};
    ++record_;

    Record record;
    for (;;) {
        // The field's bytes are moved down to `start` as they are read: at most as
        // far as the reader, so nothing not yet read is overwritten.
        const std::size_t start = at_;
        std::size_t end = at_;
        // A comma at the very end leaves nothing after it: an empty last field.
        if (at_ < n && text_[at_] == '"') {
            ++at_;
            for (;;) {
                if (at_ >= n) break;  // unterminated: the field runs to the end
                const char c = text_[at_];
                // A doubled quote inside the quotes stands for one quote: "a""b" reads as a"b.
                if (c == '"') {
                    if (at_ + 1 < n && text_[at_ + 1] == '"') {
                        text_[end++] = '"';
                        at_ += 2;
                        continue;
                    }
                    ++at_;
                    break;
                }
                // A CR LF pair counts once, at its LF, while a lone CR counts on its own.
                if (c == '\n' || (c == '\r' && (at_ + 1 >= n || text_[at_ + 1] != '\n'))) ++line_;
                text_[end++] = c;
                ++at_;
            }
        }
        // Unquoted text, or whatever follows a closing quote: taken as it is.
        if (end == at_) {
            while (at_ < n && text_[at_] != ',' && !is_line_end(text_[at_])) ++at_;
            // Unquoted bytes stay where they are, so the field simply ends where the reader
            // stopped.
            end = at_;
        } else {
            // After a closing quote, anything up to the next comma or line end is appended to the
            // unquoted text: "ab"cd reads as abcd.
            while (at_ < n && text_[at_] != ',' && !is_line_end(text_[at_]))
                text_[end++] = text_[at_++];
        }

        // The field's text is the unquoted bytes that now lie between start and end in the buffer.
        record.emplace_back(text_.data() + start, end - start);
        if (at_ < n && text_[at_] == ',') {
            ++at_;
            continue;
        }
        // A line end finishes the record, and so does the end of the text.
        if (at_ < n) consume_line_end();
        break;
    }
    return record;
}

HeaderReader::HeaderReader(std::span<char> text) : reader_(text) {
    // An empty text leaves no headers and no header position.
    if (auto first = reader_.next_record()) {
        headers_ = std::move(*first);
        header_pos_ = reader_.record_position();
        // Checked only once, here; a single bad header turns the flag false for good.
        for (const auto& h : headers_) headers_utf8_ = headers_utf8_ && json::is_valid_utf8(h);
    }
}

std::expected<std::optional<Record>, Error> HeaderReader::next() {
    auto record = reader_.next_record();
    // The end of the records is checked before any UTF-8 check, so a text holding only a header
    // row returns no record and no error, even with a bad header.
    if (!record) return std::optional<Record>{};
    const Position pos = reader_.record_position();

    auto utf8_error = [](const Record& r, const Position& at) -> std::optional<Error> {
        for (std::size_t i = 0; i < r.size(); ++i) {
            if (!json::is_valid_utf8(r[i])) {
                Error e;
                e.kind = ErrorKind::Utf8;
                e.pos = at;
                e.field = i;
                return e;
            }
        }
        return std::nullopt;
    };
    // The header fault is reported first, on every call that finds a record. A false flag means
    // some header failed, so the lambda finds it and the dereference has a value.
    if (!headers_utf8_) return std::unexpected(*utf8_error(headers_, header_pos_));
    // The field index is zero-based and comes from the lambda's loop.
    if (auto e = utf8_error(*record, pos)) return std::unexpected(std::move(*e));

    // Every record must have exactly as many fields as the header row; for example, 3 fields under
    // 4 headers is refused.
    if (record->size() != headers_.size()) {
        Error e;
        e.kind = ErrorKind::UnequalLengths;
        e.pos = pos;
        e.expected_len = headers_.size();
        e.len = record->size();
        return std::unexpected(std::move(e));
    }
    return record;
}

// ---------------------------------------------------------------- writing

std::expected<void, Error> Writer::write_record(std::span<const std::string_view> fields) {
    // Once storing has failed, every later record is refused with the same error until finish is
    // called.
    if (failed_) return std::unexpected(*failed_);
    // The first record written sets the field count, and every later record must match it.
    if (field_count_ && *field_count_ != fields.size()) {
        Error e;
        e.kind = ErrorKind::UnequalLengths;
        e.expected_len = *field_count_;
        e.len = fields.size();
        return std::unexpected(std::move(e));
    }
    try {
        std::string line;
        bool first = true;
        for (std::string_view f : fields) {
            if (!first) line += ',';
            first = false;
            // Only a field holding a comma, a quote, a CR or an LF is quoted, with each quote
            // doubled, so a"b is written as "a""b".
            const bool quote = f.find_first_of(",\"\r\n") != std::string_view::npos;
            if (!quote) {
                line += f;
                continue;
            }
            line += '"';
            for (char c : f) {
                if (c == '"') line += '"';
                line += c;
            }
            line += '"';
        }
        // A lone empty field would otherwise be an empty line, which readers skip.
        if (fields.size() == 1 && fields[0].empty()) line = "\"\"";
        line += '\n';
        // The line is built on its own first, so a failure while building it leaves out_
        // untouched.
        out_ += line;
    } catch (const std::bad_alloc&) {
        failed_ = Error::io("out of memory");
        return std::unexpected(*failed_);
    }
    // Set only after a success, so a refused record does not change the expected count.
    field_count_ = fields.size();
    return {};
}

std::expected<std::string, Error> Writer::finish() {
    // A stored failure is handed back once and the writer is cleared, so it can be used again.
    if (failed_) {
        Error e = std::move(*failed_);
        failed_.reset();
        out_.clear();
        return std::unexpected(std::move(e));
    }
    // Moves the output out and resets the count, so the next record starts a new table with any
    // field count.
    std::string bytes = std::move(out_);
    out_.clear();
    field_count_.reset();
    return bytes;
}

// ---------------------------------------------------------------- numbers

std::expected<std::int64_t, IntErrorKind> parse_decimal_i64(std::string_view text) {
    // An empty text and a lone sign are both refused: "" is Empty and "-" is InvalidDigit.
    if (text.empty()) return std::unexpected(IntErrorKind::Empty);
    bool negative = false;
    if (text.front() == '+' || text.front() == '-') {
        negative = text.front() == '-';
        text.remove_prefix(1);
        if (text.empty()) return std::unexpected(IntErrorKind::InvalidDigit);
    }
    constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
    constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
    std::int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::unexpected(IntErrorKind::InvalidDigit);
        const int d = c - '0';
        // A negative value is built downward so that the smallest int64 can be reached. For
        // -9223372036854775808, the last step has value -922337203685477580 and d 8, the bound
        // (kMin + 8) / 10 equals that value, and the result is kMin.
        if (negative) {
            if (value < (kMin + d) / 10) return std::unexpected(IntErrorKind::NegOverflow);
            value = value * 10 - d;
        } else {
            // For 9223372036854775808, the value 922337203685477580 with d 8 is above (kMax - 8) /
            // 10 = 922337203685477579, so the result is PosOverflow.
            if (value > (kMax - d) / 10) return std::unexpected(IntErrorKind::PosOverflow);
            value = value * 10 + d;
        }
    }
    return value;
}

std::expected<std::int64_t, IntErrorKind> parse_i64(std::string_view text) {
    // Only a lowercase 0x with no sign leads to hexadecimal; 0X1F and -0x1F go to the decimal
    // reader and fail on the X or x.
    if (!text.starts_with("0x")) return parse_decimal_i64(text);
    text.remove_prefix(2);
    // "0x" on its own counts as an empty number.
    if (text.empty()) return std::unexpected(IntErrorKind::Empty);
    std::int64_t value = 0;
    for (char c : text) {
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            return std::unexpected(IntErrorKind::InvalidDigit);
        // Hexadecimal has no sign here, so 0x8000000000000000 and above are PosOverflow.
        if (value > (std::numeric_limits<std::int64_t>::max() - d) / 16)
            return std::unexpected(IntErrorKind::PosOverflow);
        value = value * 16 + d;
    }
    return value;
}

}  // namespace dv::csv
