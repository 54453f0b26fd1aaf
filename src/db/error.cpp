/*
 * Builds DbError values through named constructors and renders them two ways: message() as plain
 * display text, and diagnostic() for error-output lines, where every name or SQLite text goes
 * through quote_for_diagnostic so it stays on one line. Only Engine carries a nonzero code, and
 * only ColumnDecode fills the extra text.
 */
#include "db/error.hpp"

#include <cstdio>

namespace dv::db {

DbError DbError::row_not_found() {
    // With no code and no text, any two RowNotFound errors compare equal under the defaulted
    // operator==.
    return DbError(Kind::RowNotFound, 0, {});
}

DbError DbError::engine(int extended_code, std::string message) {
    return DbError(Kind::Engine, extended_code, std::move(message));
}

DbError DbError::pool_timed_out() {
    return DbError(Kind::PoolTimedOut, 0, {});
}

DbError DbError::column_not_found(std::string column) {
    return DbError(Kind::ColumnNotFound, 0, std::move(column));
}

DbError DbError::column_decode(std::string column, std::string detail) {
    return DbError(Kind::ColumnDecode, 0, std::move(column), std::move(detail));
}

DbError DbError::usage(std::string detail) {
    return DbError(Kind::Usage, 0, std::move(detail));
}

std::string DbError::message() const {
    switch (kind_) {
        case Kind::RowNotFound:
            return "no rows returned by a query that expected to return at least one row";
        case Kind::Engine:
            // The engine text is appended unquoted here, so a newline inside SQLite's message
            // stays in the display text.
            return "error returned from database: (code: " + std::to_string(code_) + ") " + text_;
        case Kind::PoolTimedOut:
            return "timed out while waiting for a free database connection";
        case Kind::ColumnNotFound:
            return "no column named \"" + text_ + "\" in the result row";
        case Kind::ColumnDecode:
            return "cannot read column \"" + text_ + "\": " + extra_;
        case Kind::Usage:
            return "misuse of the database layer: " + text_;
    }
    // Reached only for a Kind value outside the enumerators; it gives an empty string.
    return {};
}

std::string DbError::diagnostic() const {
    switch (kind_) {
        case Kind::RowNotFound:
            return "no row where the query needed one";
        case Kind::Engine:
            // Same code and text as message(), but the text is quoted and escaped.
            return "SQLite refused it (code " + std::to_string(code_) +
                   "): " + quote_for_diagnostic(text_);
        case Kind::PoolTimedOut:
            return "no connection came free within the pool's wait";
        case Kind::ColumnNotFound:
            return "the row has no column " + quote_for_diagnostic(text_);
        case Kind::ColumnDecode:
            return "column " + quote_for_diagnostic(text_) +
                   " could not be read: " + quote_for_diagnostic(extra_);
        case Kind::Usage:
            return "the database layer was misused: " + quote_for_diagnostic(text_);
    }
    return {};
}

std::string quote_for_diagnostic(std::string_view s) {
    std::string out;
    // Reserves room for the two quotes; each escape grows the string further as needed.
    out.reserve(s.size() + 2);
    out += '"';
    // Reading bytes as unsigned char keeps bytes of 0x80 and above positive, so UTF-8 passes
    // through unchanged.
    for (unsigned char c : s) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20 || c == 0x7f) {
                    char buf[8];
                    // A control byte such as 0x1b becomes the four characters \x1b, which fit in
                    // buf with the terminator.
                    std::snprintf(buf, sizeof buf, "\\x%02x", c);
                    out += buf;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    out += '"';
    return out;
}

}  // namespace dv::db
