#pragma once
// What the baselines do by hand, as the program does it.
// BareQuery: a bare sqlite3 statement. Reads do what the program's row readers
// do: columns found by name once, each value's kind checked, texts checked as
// UTF-8 (by GLib, not by our reader). Parameters are bound as copies, as the
// program binds them.
// read_side: the participant ids of a table side, read as strictly as the
// program reads them.

#include <glib.h>
#include <sqlite3.h>

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bench {

inline void check(int rc) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) std::abort();
}

// A connection of its own, so that the bare loops bypass our layer; like the
// program's, used by one thread at a time, so without SQLite's own mutex.
class BareDb {
  public:
    explicit BareDb(const std::string& file) {
        if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                            nullptr) != SQLITE_OK)
            std::abort();
        sqlite3_busy_timeout(db_, 5000);
        check(sqlite3_exec(db_, "PRAGMA foreign_keys = ON", nullptr, nullptr, nullptr));
    }
    // Closed once its statements are finalised too, whatever the order.
    ~BareDb() { sqlite3_close_v2(db_); }
    BareDb(const BareDb&) = delete;
    BareDb& operator=(const BareDb&) = delete;
    operator sqlite3*() const { return db_; }

  private:
    sqlite3* db_ = nullptr;
};

inline void exec(sqlite3* db, const char* sql) {
    check(sqlite3_exec(db, sql, nullptr, nullptr, nullptr));
}

class BareQuery {
  public:
    // `columns`: the names read, in the order of the field numbers given to the readers.
    BareQuery(sqlite3* db, const char* sql, std::initializer_list<const char*> columns = {})
        : names_(columns) {
        check(sqlite3_prepare_v2(db, sql, -1, &st_, nullptr));
    }
    ~BareQuery() { sqlite3_finalize(st_); }
    BareQuery(const BareQuery&) = delete;
    BareQuery& operator=(const BareQuery&) = delete;

    // A new run with these parameters, from the first.
    template <class... A>
    BareQuery& start(const A&... args) {
        sqlite3_reset(st_);
        int i = 0;
        (bind(++i, args), ...);
        return *this;
    }
    // The next row; false once done. A failing step aborts.
    bool next() {
        const int rc = sqlite3_step(st_);
        check(rc);
        if (rc == SQLITE_ROW && at_.empty()) find_columns();
        if (rc != SQLITE_ROW) sqlite3_reset(st_);
        return rc == SQLITE_ROW;
    }
    // Runs a statement that gives no rows.
    void run() {
        while (next()) {
        }
    }
    // Every value read so far had the kind asked for.
    bool ok() const { return ok_; }

    std::int64_t integer(int field) { return opt_integer(field).value_or(0); }
    std::optional<std::int64_t> opt_integer(int field) {
        const int i = at(field);
        const int t = sqlite3_column_type(st_, i);
        if (t == SQLITE_NULL) return std::nullopt;
        if (t != SQLITE_INTEGER) ok_ = false;
        return sqlite3_column_int64(st_, i);
    }
    std::string text(int field) { return opt_text(field).value_or(std::string()); }
    std::optional<std::string> opt_text(int field) {
        const int i = at(field);
        const int t = sqlite3_column_type(st_, i);
        if (t == SQLITE_NULL) return std::nullopt;
        if (t != SQLITE_TEXT) ok_ = false;
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st_, i));
        const auto n = static_cast<std::size_t>(sqlite3_column_bytes(st_, i));
        // GLib also refuses a NUL byte, which no fixture holds.
        if (!g_utf8_validate_len(p, n, nullptr)) ok_ = false;
        return std::string(p, n);
    }

  private:
    void find_columns() {
        for (const char* name : names_) {
            int found = -1;
            for (int i = 0, n = sqlite3_column_count(st_); i < n && found < 0; ++i)
                if (std::string_view(name) == sqlite3_column_name(st_, i)) found = i;
            if (found < 0) std::abort();
            at_.push_back(found);
        }
    }
    int at(int field) const { return at_[static_cast<std::size_t>(field)]; }

    void bind(int i, std::int64_t v) { check(sqlite3_bind_int64(st_, i, v)); }
    void bind(int i, int v) { bind(i, static_cast<std::int64_t>(v)); }
    void bind(int i, const std::optional<std::int64_t>& v) {
        if (v)
            bind(i, *v);
        else
            check(sqlite3_bind_null(st_, i));
    }
    void bind(int i, std::string_view v) {
        check(sqlite3_bind_text64(st_, i, v.data() ? v.data() : "", v.size(), SQLITE_TRANSIENT,
                                  SQLITE_UTF8));
    }
    void bind(int i, const std::string& v) { bind(i, std::string_view(v)); }
    void bind(int i, const char* v) { bind(i, std::string_view(v)); }
    void bind(int i, const std::optional<std::string>& v) {
        if (v)
            bind(i, std::string_view(*v));
        else
            check(sqlite3_bind_null(st_, i));
    }

    sqlite3_stmt* st_ = nullptr;
    std::vector<const char*> names_;
    std::vector<int> at_;  // column index of each name, found on the first row
    bool ok_ = true;
};

// One JSON array of 64-bit integers, JSON blanks around the tokens, no leading
// zero and no -0 (which the program takes for a floating point number); false
// and no ids for any other text.
inline bool read_side(std::string_view s, std::vector<std::int64_t>& ids) {
    ids.clear();
    std::size_t i = 0;
    auto blanks = [&] {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r')) ++i;
    };
    auto fail = [&] {
        ids.clear();
        return false;
    };
    blanks();
    if (i == s.size() || s[i] != '[') return fail();
    ++i;
    blanks();
    if (i < s.size() && s[i] == ']') {
        ++i;
    } else {
        for (;;) {
            const std::size_t start = i;
            if (i < s.size() && s[i] == '-') ++i;
            if (i == s.size() || s[i] < '0' || s[i] > '9') return fail();
            if (s[i] == '0' &&
                (i > start || (i + 1 < s.size() && s[i + 1] >= '0' && s[i + 1] <= '9')))
                return fail();
            std::int64_t id = 0;
            const auto [end, ec] = std::from_chars(s.data() + start, s.data() + s.size(), id);
            if (ec != std::errc()) return fail();
            ids.push_back(id);
            i = static_cast<std::size_t>(end - s.data());
            blanks();
            if (i < s.size() && s[i] == ',') {
                ++i;
                blanks();
                continue;
            }
            if (i == s.size() || s[i] != ']') return fail();
            ++i;
            break;
        }
    }
    blanks();
    return i == s.size() || fail();
}

}  // namespace bench
