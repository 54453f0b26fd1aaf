/*
 * Wraps an SQLite connection with a bounded, least-recently-used cache of prepared statements. It
 * also provides statements that step through rows, rows that read typed columns by name, and
 * transactions that roll back unless they are committed. When prepare finds a free cached entry
 * for the same SQL, it marks the entry in use and hands it to a Statement; releasing that
 * Statement resets it, clears its bindings and frees the entry, while an uncached private copy is
 * finalized instead. Each statement's table of column names is rebuilt at the first row of every
 * run, and Row looks columns up through that table. Failures are returned as DbError values.
 */
#include "db/connection.hpp"

#include <sqlite3.h>

#include <list>
#include <unordered_map>

namespace dv::db {

namespace detail {

// The SQL string also backs the view used as the key of the connection's index, so an entry must
// leave the index before it is erased.
struct CacheEntry {
    std::string sql;
    sqlite3_stmt* stmt = nullptr;
    ColumnTable cols;
    bool in_use = false;
};

// The hint is tried first; it is the column after the last one found, so reading columns in select
// order costs one comparison each. The hint is used only at a name's first occurrence, so
// duplicate names still resolve to the leftmost column, as the scan does. For example, with
// columns a,b,a, hint 2 and name "a", first[2] is false and the scan returns 0.
int ColumnTable::find(std::string_view name) const noexcept {
    const std::size_t n = names.size();
    if (hint < n && first[hint] && names[hint] == name) {
        const auto i = hint;
        hint = i + 1;
        return static_cast<int>(i);
    }
    for (std::size_t i = 0; i < n; ++i) {
        if (names[i] == name) {
            hint = i + 1;
            return static_cast<int>(i);
        }
    }
    return -1;
}

}  // namespace detail

namespace {

// Uses the connection's most recent extended result code and message.
DbError engine_error(sqlite3* db) {
    return DbError::engine(sqlite3_extended_errcode(db), sqlite3_errmsg(db));
}

const char* type_name(int t) {
    switch (t) {
        case SQLITE_INTEGER:
            return "INTEGER";
        case SQLITE_FLOAT:
            return "REAL";
        case SQLITE_TEXT:
            return "TEXT";
        case SQLITE_BLOB:
            return "BLOB";
        default:
            return "NULL";
    }
}

// A NULL reads as "unexpected NULL, expected TEXT"; any other wrong type reads as, e.g., "expected
// INTEGER, found REAL".
DbError mismatch(std::string_view column, int expected, int found) {
    if (found == SQLITE_NULL)
        return DbError::column_decode(
            std::string(column), std::string("unexpected NULL, expected ") + type_name(expected));
    return DbError::column_decode(
        std::string(column),
        std::string("expected ") + type_name(expected) + ", found " + type_name(found));
}

// Column names are valid for one run of a statement; read them again at each first row.
void refresh_columns(sqlite3_stmt* st, detail::ColumnTable& cols) {
    // The names are views into strings owned by SQLite, which is why they are read again for each
    // run. A null name becomes an empty view.
    const int n = sqlite3_column_count(st);
    cols.names.resize(static_cast<std::size_t>(n));
    cols.first.assign(static_cast<std::size_t>(n), true);
    for (int i = 0; i < n; ++i) {
        const char* name = sqlite3_column_name(st, i);
        cols.names[static_cast<std::size_t>(i)] =
            name ? std::string_view(name) : std::string_view();
    }
    // Marks every later repeat of a name, so the hint path in find never answers with a column
    // that is not the first of its name.
    for (std::size_t i = 1; i < cols.names.size(); ++i)
        for (std::size_t j = 0; j < i; ++j)
            if (cols.names[j] == cols.names[i]) {
                cols.first[i] = false;
                break;
            }
    // The hint is reset to 0 so the first lookup of a new run starts at column 0.
    cols.hint = 0;
}

// Spaces, tabs, line ends and semicolons after a statement count as nothing. So "SELECT 1;  "
// needs no second prepare.
bool only_blanks(const char* p, const char* end) {
    for (; p < end; ++p)
        if (*p != ' ' && *p != '\t' && *p != '\r' && *p != '\n' && *p != ';') return false;
    return true;
}

// What follows the statement holds no other statement (comments only).
bool only_comments(sqlite3* db, const char* p, const char* end) {
    // Prepares the remainder piece by piece. A piece that fails to compile, or that compiles to a
    // statement, means the remainder holds more SQL. A tail that does not advance ends the loop,
    // so it cannot spin.
    while (p < end) {
        sqlite3_stmt* st = nullptr;
        const char* tail = nullptr;
        if (sqlite3_prepare_v2(db, p, static_cast<int>(end - p), &st, &tail) != SQLITE_OK)
            return false;
        if (st) {
            sqlite3_finalize(st);
            return false;
        }
        if (!tail || tail <= p) break;
        p = tail;
    }
    return true;
}

}  // namespace

// ---------------------------------------------------------------- Row

int Row::column_count() const noexcept {
    return sqlite3_column_count(stmt_);
}

std::string_view Row::column_name(int i) const noexcept {
    // Reads the table filled at the run's first row; `i` is taken as a valid column index.
    return cols_->names[static_cast<std::size_t>(i)];
}

DbResult<int> Row::index(std::string_view column) const {
    const int i = cols_->find(column);
    if (i < 0) return std::unexpected(DbError::column_not_found(std::string(column)));
    return i;
}

// Typing is strict: a REAL, or a TEXT that looks numeric, is a mismatch rather than being
// converted. A NULL is an error here; nullable columns go through get_opt_i64.
DbResult<std::int64_t> Row::get_i64(std::string_view column) const {
    auto i = index(column);
    if (!i) return std::unexpected(std::move(i.error()));
    const int t = sqlite3_column_type(stmt_, *i);
    if (t != SQLITE_INTEGER) return std::unexpected(mismatch(column, SQLITE_INTEGER, t));
    return sqlite3_column_int64(stmt_, *i);
}

DbResult<std::optional<std::int64_t>> Row::get_opt_i64(std::string_view column) const {
    auto i = index(column);
    if (!i) return std::unexpected(std::move(i.error()));
    return get_opt_i64_at(*i);
}

DbResult<std::optional<std::int64_t>> Row::get_opt_i64_at(int i) const {
    const int t = sqlite3_column_type(stmt_, i);
    if (t == SQLITE_NULL) return std::optional<std::int64_t>();
    if (t != SQLITE_INTEGER) return std::unexpected(mismatch(column_name(i), SQLITE_INTEGER, t));
    return std::optional<std::int64_t>(sqlite3_column_int64(stmt_, i));
}

DbResult<std::string> Row::get_text(std::string_view column) const {
    auto i = index(column);
    if (!i) return std::unexpected(std::move(i.error()));
    const int t = sqlite3_column_type(stmt_, *i);
    if (t != SQLITE_TEXT) return std::unexpected(mismatch(column, SQLITE_TEXT, t));
    // The text is fetched before its byte count. This order makes the count describe the UTF-8
    // text just returned.
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, *i));
    const int n = sqlite3_column_bytes(stmt_, *i);
    // A null pointer becomes an empty string of length 0.
    return std::string(p ? p : "", static_cast<std::size_t>(n));
}

DbResult<std::optional<std::string>> Row::get_opt_text(std::string_view column) const {
    auto i = index(column);
    if (!i) return std::unexpected(std::move(i.error()));
    auto v = get_opt_text_view_at(*i);
    if (!v) return std::unexpected(std::move(v.error()));
    if (!*v) return std::optional<std::string>();
    return std::optional<std::string>(std::in_place, **v);
}

// The view points into memory owned by SQLite. It stays valid only until the statement steps again
// or is reset.
DbResult<std::optional<std::string_view>> Row::get_opt_text_view_at(int i) const {
    const int t = sqlite3_column_type(stmt_, i);
    if (t == SQLITE_NULL) return std::optional<std::string_view>();
    if (t != SQLITE_TEXT) return std::unexpected(mismatch(column_name(i), SQLITE_TEXT, t));
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, i));
    const int n = sqlite3_column_bytes(stmt_, i);
    return std::optional<std::string_view>(std::in_place, p ? p : "", static_cast<std::size_t>(n));
}

DbResult<std::vector<unsigned char>> Row::get_blob(std::string_view column) const {
    auto i = index(column);
    if (!i) return std::unexpected(std::move(i.error()));
    const int t = sqlite3_column_type(stmt_, *i);
    if (t != SQLITE_BLOB) return std::unexpected(mismatch(column, SQLITE_BLOB, t));
    // For an empty blob SQLite returns a null pointer with 0 bytes, which gives an empty vector.
    const auto* p = static_cast<const unsigned char*>(sqlite3_column_blob(stmt_, *i));
    const int n = sqlite3_column_bytes(stmt_, *i);
    return std::vector<unsigned char>(p, p + n);
}

DbResult<bool> Row::is_null(std::string_view column) const {
    auto i = index(column);
    if (!i) return std::unexpected(std::move(i.error()));
    return sqlite3_column_type(stmt_, *i) == SQLITE_NULL;
}

// ---------------------------------------------------------------- Statement

Statement::Statement(Statement&& o) noexcept
    : conn_(std::exchange(o.conn_, nullptr)),
      stmt_(std::exchange(o.stmt_, nullptr)),
      cols_(std::exchange(o.cols_, nullptr)),
      entry_(std::exchange(o.entry_, nullptr)),
      owned_cols_(std::move(o.owned_cols_)),
      fresh_run_(o.fresh_run_) {}

// This object's own statement is released first, so its cache entry is freed, or its private copy
// finalized, before the other's is taken over.
Statement& Statement::operator=(Statement&& o) noexcept {
    if (this != &o) {
        release();
        conn_ = std::exchange(o.conn_, nullptr);
        stmt_ = std::exchange(o.stmt_, nullptr);
        cols_ = std::exchange(o.cols_, nullptr);
        entry_ = std::exchange(o.entry_, nullptr);
        owned_cols_ = std::move(o.owned_cols_);
        fresh_run_ = o.fresh_run_;
    }
    return *this;
}

Statement::~Statement() {
    release();
}

// A cached statement is reset and unbound, so the next prepare of the same SQL starts it clean; a
// private copy is finalized. owned_cols_ stays alive until this object is destroyed or assigned
// again.
void Statement::release() noexcept {
    if (!stmt_) return;
    if (entry_) {
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
        entry_->in_use = false;
    } else {
        sqlite3_finalize(stmt_);
    }
    stmt_ = nullptr;
    entry_ = nullptr;
    cols_ = nullptr;
}

// SQLITE_STATIC makes SQLite use the caller's text or blob in place, without copying it. That data
// must therefore stay valid until the binding is cleared or replaced.
DbResult<void> Statement::bind(int index, const Param& value) {
    // Gives empty text and empty blobs a non-null pointer to bind.
    static const char empty[1] = {0};
    const auto& v = value.storage();
    int rc = SQLITE_OK;
    if (std::holds_alternative<std::monostate>(v)) {
        rc = sqlite3_bind_null(stmt_, index);
    } else if (const auto* i = std::get_if<std::int64_t>(&v)) {
        rc = sqlite3_bind_int64(stmt_, index, *i);
    } else if (const auto* s = std::get_if<std::string_view>(&v)) {
        // A null data pointer would bind NULL: an empty text stays an empty text.
        rc = sqlite3_bind_text64(stmt_, index, s->data() ? s->data() : empty, s->size(),
                                 SQLITE_STATIC, SQLITE_UTF8);
    } else if (const auto* b = std::get_if<Blob>(&v)) {
        // Same as for text: a zero-length blob is bound as an empty blob, not as NULL.
        rc = sqlite3_bind_blob64(
            stmt_, index, b->bytes.data() ? static_cast<const void*>(b->bytes.data()) : empty,
            b->bytes.size(), SQLITE_STATIC);
    }
    if (rc != SQLITE_OK) return std::unexpected(engine_error(sqlite3_db_handle(stmt_)));
    return {};
}

// A Row borrows the statement and its column table, so it is valid only until the next step or
// reset. At the first row of a run, the table is rebuilt before the Row is made.
DbResult<std::optional<Row>> Statement::step() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) {
        if (fresh_run_) {
            refresh_columns(stmt_, *cols_);
            fresh_run_ = false;
        }
        return std::optional<Row>(Row(stmt_, cols_));
    }
    if (rc == SQLITE_DONE) {
        // The reset lets the statement run again with the same bindings. Marking a fresh run makes
        // the next row rebuild the column table.
        sqlite3_reset(stmt_);
        fresh_run_ = true;
        return std::optional<Row>();
    }
    // The error is read before the reset, so the reported code and message are those of the failed
    // step.
    auto err = engine_error(sqlite3_db_handle(stmt_));
    sqlite3_reset(stmt_);  // releases the statement's locks
    fresh_run_ = true;
    return std::unexpected(std::move(err));
}

// Steps until the end, discarding any rows. On a failure, the error of the first failing step is
// returned.
DbResult<std::int64_t> Statement::run() {
    for (;;) {
        auto r = step();
        if (!r) return std::unexpected(std::move(r.error()));
        if (!*r) break;
    }
    // The engine keeps the count of the last writing statement: a reading one changed nothing.
    if (sqlite3_stmt_readonly(stmt_)) return 0;
    return static_cast<std::int64_t>(sqlite3_changes64(sqlite3_db_handle(stmt_)));
}

// Stops a run partway through and keeps the bindings; the next row starts a new run.
void Statement::reset() noexcept {
    sqlite3_reset(stmt_);
    fresh_run_ = true;
}

void Statement::clear_bindings() noexcept {
    sqlite3_clear_bindings(stmt_);
}

// ---------------------------------------------------------------- Connection

struct Connection::Impl {
    sqlite3* db = nullptr;
    // A capacity of 0 turns caching off, and every prepare then makes a private copy.
    std::size_t capacity = 0;
    std::list<detail::CacheEntry> lru;  // most recently used first
    std::unordered_map<std::string_view, std::list<detail::CacheEntry>::iterator> index;

    // Cached statements are finalized before the handle is closed.
    ~Impl() {
        for (auto& e : lru) sqlite3_finalize(e.stmt);
        if (db) sqlite3_close_v2(db);
    }
};

Connection::Connection(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Connection::Connection(Connection&&) noexcept = default;
Connection& Connection::operator=(Connection&&) noexcept = default;
Connection::~Connection() = default;

namespace {

// The Connection is built right after open, so each later error return destroys it, and its Impl
// closes the handle.
DbResult<Connection> open_with(const std::string& name, int flags, const ConnectionOptions& options,
                               auto make) {
    sqlite3* db = nullptr;
    // NOMUTEX drops SQLite's per-connection locking, so one connection must not be used by two
    // threads at once. EXRESCODE makes even the open report extended codes.
    const int rc = sqlite3_open_v2(name.c_str(), &db,
                                   flags | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE, nullptr);
    if (rc != SQLITE_OK) {
        // When open gives back a handle, the message comes from it; otherwise it is the generic
        // text for the code.
        DbError err = db ? engine_error(db) : DbError::engine(rc, sqlite3_errstr(rc));
        sqlite3_close_v2(db);
        return std::unexpected(std::move(err));
    }
    auto conn = make(db, options.statement_cache_capacity);
    sqlite3_extended_result_codes(db, 1);
    // SQLite takes the busy wait in milliseconds, and the count is passed unchanged.
    sqlite3_busy_timeout(db, static_cast<int>(options.busy_timeout.count()));
    // A write-protected file opens read-only without a word; the pool needs read-write.
    if (sqlite3_db_readonly(db, "main") == 1)
        return std::unexpected(
            DbError::engine(SQLITE_READONLY, "unable to open database file for writing"));
    // SQLite enforces foreign keys per connection and only once they are switched on, so they are
    // enabled at every open.
    if (options.foreign_keys)
        if (auto r = conn.execute_script("PRAGMA foreign_keys = ON"); !r)
            return std::unexpected(std::move(r.error()));
    return conn;
}

}  // namespace

DbResult<Connection> Connection::open(const std::string& path, const ConnectionOptions& options) {
    // An empty name would make SQLite open a private temporary database instead of a file.
    if (path.empty())
        return std::unexpected(DbError::engine(SQLITE_CANTOPEN, "unable to open database file"));
    // The name is a plain file path: keep SQLite from reading it as a URI or the
    // in-memory name.
    std::string name = path;
    // For example, "file:x.db" becomes "./file:x.db" and ":memory:" becomes "./:memory:". Both are
    // then ordinary files in the current directory.
    if (name.starts_with("file:") || name == ":memory:") name = "./" + name;
    int flags = SQLITE_OPEN_READWRITE;
    if (options.create_if_missing) flags |= SQLITE_OPEN_CREATE;
    return open_with(name, flags, options, [](sqlite3* db, std::size_t cap) {
        auto impl = std::make_unique<Impl>();
        impl->db = db;
        impl->capacity = cap;
        return Connection(std::move(impl));
    });
}

// Every call gets a separate database, which disappears when the connection closes.
DbResult<Connection> Connection::open_memory(const ConnectionOptions& options) {
    return open_with(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_MEMORY,
                     options, [](sqlite3* db, std::size_t cap) {
                         auto impl = std::make_unique<Impl>();
                         impl->db = db;
                         impl->capacity = cap;
                         return Connection(std::move(impl));
                     });
}

// The cache is looked up by exact SQL text. A free hit moves to the front of the list and is
// handed out again without compiling.
DbResult<Statement> Connection::prepare(std::string_view sql) {
    Impl& I = *impl_;
    bool busy_in_cache = false;
    if (I.capacity > 0) {
        if (auto it = I.index.find(sql); it != I.index.end()) {
            auto entry = it->second;
            if (!entry->in_use) {
                I.lru.splice(I.lru.begin(), I.lru, entry);
                entry->in_use = true;
                return Statement(this, entry->stmt, &entry->cols, &*entry);
            }
            // A second running use of the same SQL, such as a nested query, gets an uncached
            // statement with its own column table. This keeps the two runs from sharing a cursor.
            busy_in_cache = true;  // the same SQL is running already: use a private copy
        }
    }
    const bool cache = I.capacity > 0 && !busy_in_cache;
    sqlite3_stmt* st = nullptr;
    const char* tail = nullptr;
    // PERSISTENT tells SQLite the statement will be kept and reused, which suits cached ones.
    const int rc = sqlite3_prepare_v3(I.db, sql.data(), static_cast<int>(sql.size()),
                                      cache ? SQLITE_PREPARE_PERSISTENT : 0, &st, &tail);
    if (rc != SQLITE_OK) return std::unexpected(engine_error(I.db));
    // SQL text made only of blanks or comments compiles to no statement.
    if (!st) return std::unexpected(DbError::usage("no SQL statement to prepare"));
    if (tail && !only_blanks(tail, sql.data() + sql.size()) &&
        !only_comments(I.db, tail, sql.data() + sql.size())) {
        sqlite3_finalize(st);
        return std::unexpected(DbError::usage("several SQL statements given to prepare"));
    }
    if (!cache) {
        Statement s(this, st, nullptr, nullptr);
        s.owned_cols_ = std::make_unique<detail::ColumnTable>();
        s.cols_ = s.owned_cols_.get();
        return s;
    }
    // The new entry goes in marked in use and at the front, so the eviction below never picks it.
    I.lru.push_front(detail::CacheEntry{std::string(sql), st, {}, true});
    auto entry = I.lru.begin();
    I.index.emplace(std::string_view(entry->sql), entry);
    // Drop the least recently used statements that are not running.
    auto it = I.lru.end();
    while (I.lru.size() > I.capacity && it != I.lru.begin()) {
        --it;
        if (it->in_use) continue;
        // Moving `it` forward before the erase keeps it valid; the next decrement reaches the
        // entry that stood before the victim.
        auto victim = it++;
        I.index.erase(std::string_view(victim->sql));
        sqlite3_finalize(victim->stmt);
        I.lru.erase(victim);
    }
    return Statement(this, entry->stmt, &entry->cols, &*entry);
}

// sqlite3_exec needs a NUL-terminated string, hence the copy. It runs each statement of the text
// in order and stops at the first error, so statements that ran before that error stay applied.
DbResult<void> Connection::execute_script(std::string_view sql) {
    const std::string text(sql);
    char* msg = nullptr;
    const int rc = sqlite3_exec(impl_->db, text.c_str(), nullptr, nullptr, &msg);
    if (rc != SQLITE_OK) {
        DbError err = DbError::engine(sqlite3_extended_errcode(impl_->db),
                                      msg ? msg : sqlite3_errmsg(impl_->db));
        sqlite3_free(msg);
        return std::unexpected(std::move(err));
    }
    return {};
}

DbResult<Transaction> Connection::begin(TxMode mode) {
    // IMMEDIATE takes the write lock at BEGIN, so a busy database fails here. A plain BEGIN takes
    // locks only at the first read or write.
    if (auto r = execute_script(mode == TxMode::Immediate ? "BEGIN IMMEDIATE" : "BEGIN"); !r)
        return std::unexpected(std::move(r.error()));
    return Transaction(this);
}

std::int64_t Connection::last_insert_rowid() const noexcept {
    return sqlite3_last_insert_rowid(impl_->db);
}
bool Connection::in_transaction() const noexcept {
    // SQLite turns autocommit off while a transaction is open.
    return sqlite3_get_autocommit(impl_->db) == 0;
}
sqlite3* Connection::handle() const noexcept {
    return impl_->db;
}

// ---------------------------------------------------------------- Transaction

Transaction& Transaction::operator=(Transaction&& o) noexcept {
    if (this != &o) {
        // The transaction this object holds is rolled back before the other one is taken over.
        if (active_) (void)rollback();
        conn_ = o.conn_;
        active_ = std::exchange(o.active_, false);
    }
    return *this;
}

Transaction::~Transaction() {
    // A rollback error here is dropped.
    if (active_) (void)rollback();
}

DbResult<void> Transaction::commit() {
    if (!active_) return std::unexpected(DbError::usage("the transaction has already ended"));
    // When COMMIT fails, the transaction stays active, so rollback or the destructor can still end
    // it.
    if (auto r = conn_->execute_script("COMMIT"); !r) return std::unexpected(std::move(r.error()));
    active_ = false;
    return {};
}

DbResult<void> Transaction::rollback() {
    if (!active_) return std::unexpected(DbError::usage("the transaction has already ended"));
    // Cleared before the ROLLBACK runs, so a ROLLBACK that fails is not attempted again by the
    // destructor.
    active_ = false;
    // The engine may have ended the transaction itself after some errors.
    if (!conn_->in_transaction()) return {};
    return conn_->execute_script("ROLLBACK");
}

}  // namespace dv::db
