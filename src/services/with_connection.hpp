#pragma once

// How a service operation reaches the database: it borrows one pooled connection
// for its whole work (and optionally one transaction on it); every failure of the
// database layer, the borrow included, becomes AppError::Database.

#include "db/connection.hpp"
#include "db/pool.hpp"
#include "models/app_error.hpp"

#include <expected>
#include <type_traits>
#include <utility>

namespace dv {

// A database failure as a service operation's outcome.
inline std::unexpected<AppError> db_failure(db::DbError e) {
    return std::unexpected(AppError(std::move(e)));
}

// A statement's outcome where the number of rows it changed plays no part.
inline db::DbResult<void> without_count(db::DbResult<std::int64_t> changed) {
    if (!changed) return std::unexpected(std::move(changed.error()));
    return {};
}

namespace detail {
template <class R>
struct ServiceResult;
template <class T>
struct ServiceResult<std::expected<T, AppError>> {
    using type = Result<T>;
};
template <class T>
struct ServiceResult<std::expected<T, db::DbError>> {
    using type = Result<T>;
};

template <class Fn>
using ServiceResultOf =
    typename ServiceResult<std::remove_cvref_t<std::invoke_result_t<Fn&, db::Connection&>>>::type;
}  // namespace detail

// Result<T> passes through; db::DbResult<T> has its error wrapped.
template <class R>
typename detail::ServiceResult<R>::type as_result(R r) {
    using Out = typename detail::ServiceResult<R>::type;
    if constexpr (std::is_same_v<R, Out>) {
        return r;
    } else {
        if (!r) return db_failure(std::move(r.error()));
        if constexpr (std::is_void_v<typename R::value_type>)
            return {};
        else
            return std::move(*r);
    }
}

// fn(db::Connection&) on a connection borrowed from the pool for the call; fn gives
// Result<T> or db::DbResult<T>, the call gives Result<T>.
template <class Fn>
detail::ServiceResultOf<Fn> with_connection(const db::DbPool& pool, Fn&& fn) {
    auto conn = pool.acquire();
    if (!conn) return db_failure(std::move(conn.error()));
    return as_result(fn(conn->connection()));
}

// fn(conn) inside one transaction on `conn`: committed when fn succeeds, rolled
// back otherwise (a failed commit included).
template <class Fn>
detail::ServiceResultOf<Fn> in_transaction(db::Connection& conn, db::TxMode mode, Fn&& fn) {
    auto tx = conn.begin(mode);
    if (!tx) return db_failure(std::move(tx.error()));
    auto result = as_result(fn(conn));
    if (!result) return result;
    if (auto committed = tx->commit(); !committed) return db_failure(std::move(committed.error()));
    return result;
}

// A borrowed connection and one transaction on it.
template <class Fn>
detail::ServiceResultOf<Fn> with_transaction(const db::DbPool& pool, db::TxMode mode, Fn&& fn) {
    return with_connection(pool,
                           [&](db::Connection& conn) { return in_transaction(conn, mode, fn); });
}

}  // namespace dv
