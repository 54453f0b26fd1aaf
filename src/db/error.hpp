#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace dv::db {

// One failure of the database layer. Plain owned data: movable between threads.
class DbError {
  public:
    enum class Kind {
        RowNotFound,     // a query that must return a row returned none
        Engine,          // SQLite refused something: extended result code + its message
        PoolTimedOut,    // no connection became free within the pool's wait
        ColumnNotFound,  // a row has no column of that name
        ColumnDecode,    // the column's value is not of the type asked for (NULL included)
        Usage,           // the layer was used wrongly (empty SQL, several statements, ...)
    };

    static DbError row_not_found();
    static DbError engine(int extended_code, std::string message);
    static DbError pool_timed_out();
    static DbError column_not_found(std::string column);
    static DbError column_decode(std::string column, std::string detail);
    static DbError usage(std::string detail);

    Kind kind() const noexcept { return kind_; }
    // SQLite's extended result code (e.g. 2067 for a UNIQUE constraint); 0 unless Engine.
    int code() const noexcept { return code_; }
    // SQLite's own message (Engine), the column name (Column*), or the detail (Usage).
    const std::string& detail() const noexcept { return text_; }

    // Display text, e.g. "error returned from database: (code: 2067) UNIQUE constraint failed: t.c"
    // or "no rows returned by a query that expected to return at least one row".
    std::string message() const;
    std::string to_string() const { return message(); }
    // What failed, in words, for the error-output lines, e.g.
    //   SQLite refused it (code 2067): "UNIQUE constraint failed: t.c"
    //   no row where the query needed one
    std::string diagnostic() const;

    friend bool operator==(const DbError&, const DbError&) = default;

  private:
    DbError(Kind k, int code, std::string text, std::string extra = {})
        : kind_(k), code_(code), text_(std::move(text)), extra_(std::move(extra)) {}
    Kind kind_;
    int code_ = 0;
    std::string text_;
    std::string extra_;  // ColumnDecode: what was wrong with the value
};

template <class T>
using DbResult = std::expected<T, DbError>;

// Writes s in double quotes, with \" \\ \n \r \t escaped and the other control
// characters as \xHH, so that a diagnostic stays on one line.
std::string quote_for_diagnostic(std::string_view s);

}  // namespace dv::db
