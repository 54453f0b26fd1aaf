#pragma once

// SQLite access: one Connection, its prepared (and cached) statements, rows read by
// column name, and transactions that roll back unless committed.
//
// Threads: a Connection (and everything made from it) is used by one thread at a time,
// the thread that holds it. Every call here blocks on the database, so never call it from
// the GTK main thread: run it on a worker of the task runtime.

#include "db/error.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace dv::db {

struct Blob {
    std::span<const unsigned char> bytes;
};

// A value bound to a positional `?` parameter. Built implicitly from the usual types:
// integers, std::optional<integer>, strings (std::string, std::string_view, const char*),
// std::optional<std::string>, std::nullopt / nullptr (NULL), Blob.
class Param {
  public:
    Param() = default;        // NULL
    Param(std::nullptr_t) {}  // NULL
    Param(std::nullopt_t) {}  // NULL
    template <class I>
        requires(std::is_integral_v<I> && !std::is_same_v<I, char>)
    Param(I v) : v_(static_cast<std::int64_t>(v)) {}
    template <class I>
        requires(std::is_integral_v<I> && !std::is_same_v<I, char>)
    Param(const std::optional<I>& v) {
        if (v) v_ = static_cast<std::int64_t>(*v);
    }
    Param(std::string_view s) : v_(s) {}
    Param(const std::string& s) : v_(std::string_view(s)) {}
    Param(const char* s) : v_(std::string_view(s)) {}
    Param(const std::optional<std::string>& s) {
        if (s) v_ = std::string_view(*s);
    }
    Param(const std::optional<std::string_view>& s) {
        if (s) v_ = *s;
    }
    Param(Blob b) : v_(b) {}

    // Only views are kept, and texts and blobs are bound without a copy (a long text
    // would otherwise be held twice): the value must stay alive until the statement
    // has run, as it does through execute() and the query functions.
    using Storage = std::variant<std::monostate, std::int64_t, std::string_view, Blob>;
    const Storage& storage() const noexcept { return v_; }

  private:
    Storage v_;
};

namespace detail {
// Column names of the current run of a statement, looked up by name. Rows are read
// column after column in the same order every time, so the next lookup starts where
// the last one matched: one comparison per read in the usual case.
struct ColumnTable {
    std::vector<std::string_view> names;
    std::vector<bool> first;  // names[i] is the first column of that name
    mutable std::size_t hint = 0;
    int find(std::string_view name) const noexcept;
};
struct CacheEntry;
}  // namespace detail

// The current result row of a Statement. Valid until the statement steps again, is reset
// or is destroyed. Columns are read by name; a missing column or a value of another type
// (NULL in a required read included) is an error that names the column.
class Row {
  public:
    DbResult<std::int64_t> get_i64(std::string_view column) const;
    DbResult<std::optional<std::int64_t>> get_opt_i64(std::string_view column) const;
    DbResult<std::string> get_text(std::string_view column) const;
    DbResult<std::optional<std::string>> get_opt_text(std::string_view column) const;
    DbResult<std::vector<unsigned char>> get_blob(std::string_view column) const;
    // True when the column exists and holds NULL.
    DbResult<bool> is_null(std::string_view column) const;
    int column_count() const noexcept;

    // For readers of many rows: a column's index, found by name once a run of the
    // statement, then its values read at that index (0 <= index < column_count()).
    // A text view is valid until the statement steps again.
    DbResult<int> column_index(std::string_view column) const { return index(column); }
    std::string_view column_name(int index) const noexcept;
    DbResult<std::optional<std::int64_t>> get_opt_i64_at(int index) const;
    DbResult<std::optional<std::string_view>> get_opt_text_view_at(int index) const;

  private:
    friend class Statement;
    Row(sqlite3_stmt* s, const detail::ColumnTable* c) : stmt_(s), cols_(c) {}
    DbResult<int> index(std::string_view column) const;
    sqlite3_stmt* stmt_;
    const detail::ColumnTable* cols_;
};

class Connection;

// A prepared statement with positional `?` parameters (numbered from 1). Statements of a
// connection's cache go back to the cache, reset, when destroyed. Must not outlive its
// Connection.
class Statement {
  public:
    Statement(Statement&& o) noexcept;
    Statement& operator=(Statement&& o) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement();

    // The value is not copied: it must stay alive until the statement has stepped
    // for the last time with it (or is bound again, or released).
    DbResult<void> bind(int index, const Param& value);
    // Binds every argument in order, from parameter 1.
    template <class... A>
    DbResult<void> bind_all(const A&... args) {
        int i = 0;
        DbResult<void> r;
        ((r ? (r = bind(++i, Param(args))) : r), ...);
        return r;
    }
    // Next row, or std::nullopt when the statement is done.
    DbResult<std::optional<Row>> step();
    // Runs to completion, ignoring rows; gives the number of rows it inserted, updated or
    // deleted (0 for a statement that only reads).
    DbResult<std::int64_t> run();
    // Ready to run again; bindings are kept (call clear_bindings to drop them).
    void reset() noexcept;
    void clear_bindings() noexcept;

    sqlite3_stmt* handle() const noexcept { return stmt_; }

  private:
    friend class Connection;
    Statement(Connection* c, sqlite3_stmt* s, detail::ColumnTable* cols, detail::CacheEntry* entry)
        : conn_(c), stmt_(s), cols_(cols), entry_(entry) {}
    void release() noexcept;

    Connection* conn_ = nullptr;
    sqlite3_stmt* stmt_ = nullptr;
    detail::ColumnTable* cols_ = nullptr;  // owned by the cache entry, or by owned_cols_
    detail::CacheEntry* entry_ = nullptr;  // null: not cached, finalised on destruction
    std::unique_ptr<detail::ColumnTable> owned_cols_;
    bool fresh_run_ = true;
};

struct ConnectionOptions {
    bool create_if_missing = false;  // the pool never creates the file
    std::chrono::milliseconds busy_timeout{5000};
    std::size_t statement_cache_capacity = 100;
    bool foreign_keys = true;  // PRAGMA foreign_keys = ON before any other statement
};

class Transaction;

// How a transaction takes the database's write lock. Deferred: at its first write,
// which fails at once ("database is locked") when another writer holds the lock and
// the transaction has already read. Immediate: at BEGIN, waiting out the busy
// time-out, so a transaction that reads, then writes, cannot fail midway on the lock.
enum class TxMode { Deferred, Immediate };

class Connection {
  public:
    // Opens the file at exactly `path` (never read as a URI), read-write. Fails when the
    // file is missing (unless create_if_missing), cannot be opened read-write, or the set-up
    // (busy time-out, foreign keys) fails.
    static DbResult<Connection> open(const std::string& path,
                                     const ConnectionOptions& options = {});
    // A private in-memory database (for tests where the file plays no part).
    static DbResult<Connection> open_memory(const ConnectionOptions& options = {});

    Connection(Connection&&) noexcept;
    Connection& operator=(Connection&&) noexcept;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection();

    // One SQL statement (a trailing ";" and blanks allowed), taken from the cache when
    // this SQL text was prepared before.
    DbResult<Statement> prepare(std::string_view sql);
    // A script of several statements, run in order, each on its own when no transaction
    // is open. Not cached; takes no parameters.
    DbResult<void> execute_script(std::string_view sql);

    // One statement with its arguments; gives the number of rows it changed (as run()).
    template <class... A>
    DbResult<std::int64_t> execute(std::string_view sql, const A&... args) {
        auto st = prepare(sql);
        if (!st) return std::unexpected(std::move(st.error()));
        if (auto b = st->bind_all(args...); !b) return std::unexpected(std::move(b.error()));
        return st->run();
    }

    // query(sql, args..., on_row): runs one statement with its arguments and calls on_row
    // (const Row&) for every row. on_row returns void, or std::expected<void, E> to stop at
    // its first error; E must be constructible from DbError. The result is
    // std::expected<void, E> (E = DbError for a void on_row).
    template <class... A>
    auto query(std::string_view sql, A&&... args_then_fn) {
        static_assert(sizeof...(A) >= 1, "query needs a row callback as its last argument");
        return call_split_last(
            [&](auto&& fn, auto&&... args) { return query_impl(sql, fn, args...); },
            std::forward<A>(args_then_fn)...);
    }

    // query_one(sql, args..., map): the first row mapped by map(const Row&), which returns T
    // or std::expected<T, E>; no row is DbError::row_not_found().
    template <class... A>
    auto query_one(std::string_view sql, A&&... args_then_fn) {
        static_assert(sizeof...(A) >= 1, "query_one needs a row mapper as its last argument");
        return call_split_last(
            [&](auto&& fn, auto&&... args) { return query_opt_impl<true>(sql, fn, args...); },
            std::forward<A>(args_then_fn)...);
    }

    // query_optional(sql, args..., map): like query_one, but no row gives std::nullopt.
    template <class... A>
    auto query_optional(std::string_view sql, A&&... args_then_fn) {
        static_assert(sizeof...(A) >= 1, "query_optional needs a row mapper as its last argument");
        return call_split_last(
            [&](auto&& fn, auto&&... args) { return query_opt_impl<false>(sql, fn, args...); },
            std::forward<A>(args_then_fn)...);
    }

    // BEGIN in the given mode; the transaction rolls back when dropped uncommitted.
    DbResult<Transaction> begin(TxMode mode = TxMode::Deferred);

    std::int64_t last_insert_rowid() const noexcept;
    bool in_transaction() const noexcept;

    sqlite3* handle() const noexcept;

  private:
    struct Impl;
    explicit Connection(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
    friend class Statement;

    template <class T>
    struct ExpectedTraits {
        static constexpr bool is_expected = false;
        using value_type = T;
        using error_type = DbError;
    };
    template <class T, class E>
    struct ExpectedTraits<std::expected<T, E>> {
        static constexpr bool is_expected = true;
        using value_type = T;
        using error_type = E;
    };

    template <class F, class... A, std::size_t... I>
    static auto call_split_last_impl(F&& f, std::tuple<A...> t, std::index_sequence<I...>) {
        return f(std::get<sizeof...(A) - 1>(t), std::get<I>(t)...);
    }
    template <class F, class... A>
    static auto call_split_last(F&& f, A&&... a) {
        return call_split_last_impl(std::forward<F>(f),
                                    std::forward_as_tuple(std::forward<A>(a)...),
                                    std::make_index_sequence<sizeof...(A) - 1>{});
    }

    template <class Fn, class... A>
    auto query_impl(std::string_view sql, Fn& fn, const A&... args) {
        using R = std::invoke_result_t<Fn&, const Row&>;
        using E = typename ExpectedTraits<std::remove_cvref_t<R>>::error_type;
        using Out = std::expected<void, E>;
        auto st = prepare(sql);
        if (!st) return Out(std::unexpected(E(std::move(st.error()))));
        if (auto b = st->bind_all(args...); !b)
            return Out(std::unexpected(E(std::move(b.error()))));
        for (;;) {
            auto r = st->step();
            if (!r) return Out(std::unexpected(E(std::move(r.error()))));
            if (!*r) return Out();
            if constexpr (std::is_void_v<R>) {
                fn(static_cast<const Row&>(**r));
            } else {
                auto res = fn(static_cast<const Row&>(**r));
                if (!res) return Out(std::unexpected(std::move(res.error())));
            }
        }
    }

    template <bool Required, class Fn, class... A>
    auto query_opt_impl(std::string_view sql, Fn& fn, const A&... args) {
        using R = std::remove_cvref_t<std::invoke_result_t<Fn&, const Row&>>;
        constexpr bool wrapped = ExpectedTraits<R>::is_expected;
        using T = typename ExpectedTraits<R>::value_type;
        using E = typename ExpectedTraits<R>::error_type;
        using V = std::conditional_t<Required, T, std::optional<T>>;
        using Out = std::expected<V, E>;
        auto st = prepare(sql);
        if (!st) return Out(std::unexpected(E(std::move(st.error()))));
        if (auto b = st->bind_all(args...); !b)
            return Out(std::unexpected(E(std::move(b.error()))));
        auto r = st->step();
        if (!r) return Out(std::unexpected(E(std::move(r.error()))));
        if (!*r) {
            if constexpr (Required)
                return Out(std::unexpected(E(DbError::row_not_found())));
            else
                return Out(std::optional<T>());
        }
        if constexpr (wrapped) {
            auto res = fn(static_cast<const Row&>(**r));
            if (!res) return Out(std::unexpected(std::move(res.error())));
            return Out(V(std::move(*res)));
        } else {
            return Out(V(fn(static_cast<const Row&>(**r))));
        }
    }
};

// A transaction on one connection: commit() ends it; dropped uncommitted, it rolls back.
// Must not outlive its Connection.
class Transaction {
  public:
    Transaction(Transaction&& o) noexcept
        : conn_(o.conn_), active_(std::exchange(o.active_, false)) {}
    Transaction& operator=(Transaction&& o) noexcept;
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    ~Transaction();

    // A failed commit leaves the transaction open: dropping it then rolls back.
    DbResult<void> commit();
    DbResult<void> rollback();
    bool active() const noexcept { return active_; }

    // The connection stays usable after commit or rollback.
    Connection& connection() const noexcept { return *conn_; }
    Connection* operator->() const noexcept { return conn_; }
    Connection& operator*() const noexcept { return *conn_; }

  private:
    friend class Connection;
    explicit Transaction(Connection* c) : conn_(c), active_(true) {}
    Connection* conn_;
    bool active_;
};

}  // namespace dv::db
