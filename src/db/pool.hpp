#pragma once

// The process's connection pool. DbPool is a cheap handle: every copy shares one pool.
//
// Threads: acquire() may be called from any number of threads at once. It blocks (up to
// acquire_timeout) and the borrowed connection runs its statements on the borrowing
// thread, so call it from task-runtime workers, never the GTK main thread.
// A borrowed connection is used by one thread at a time and goes back to the pool when
// its handle is destroyed.

#include "db/connection.hpp"
#include "db/error.hpp"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace dv::db {

// The time the pool goes by: when a wait for a connection runs out, and when an idle
// or old connection is closed. The steady clock, or one that a test moves by hand.
class PoolClock {
  public:
    using time_point = std::chrono::steady_clock::time_point;
    virtual ~PoolClock() = default;
    virtual time_point now() const = 0;
    // Waits on `cv` with `lock` held until notified or, at the latest, until `deadline`
    // by this clock (time_point::max(): no deadline). It may return early.
    virtual void wait_until(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
                            time_point deadline) const = 0;
    // `moved` runs each time the time jumps other than as it flows, for the waits to look
    // at it again; until the returned handle is dropped.
    virtual std::shared_ptr<void> on_moved(std::function<void()> moved) = 0;
};

std::shared_ptr<PoolClock> steady_pool_clock();

struct PoolOptions {
    std::size_t max_connections = 10;
    std::size_t min_idle = 0;  // idle connections kept open however long unused
    std::chrono::milliseconds acquire_timeout{30'000};  // waiters are served in arrival order
    bool ping_before_acquire = true;  // a connection that fails the ping is replaced
    std::chrono::milliseconds idle_timeout{600'000};
    std::chrono::milliseconds max_lifetime{1'800'000};
    ConnectionOptions connection{};  // never creates the file; foreign keys on; busy 5000 ms
    std::shared_ptr<PoolClock> clock = steady_pool_clock();
};

namespace detail {
struct PoolState;
struct PoolSlot;
}  // namespace detail

// A connection borrowed from the pool; returned to it on destruction (any transaction
// left open on it is rolled back first).
class PooledConnection {
  public:
    PooledConnection(PooledConnection&&) noexcept;
    PooledConnection& operator=(PooledConnection&&) noexcept;
    PooledConnection(const PooledConnection&) = delete;
    PooledConnection& operator=(const PooledConnection&) = delete;
    ~PooledConnection();

    Connection& connection() const noexcept;
    Connection& operator*() const noexcept { return connection(); }
    Connection* operator->() const noexcept { return &connection(); }

    // Close this connection instead of returning it (its state can no longer be trusted).
    void discard() noexcept;

  private:
    friend class DbPool;
    PooledConnection(std::shared_ptr<detail::PoolState> s, std::unique_ptr<detail::PoolSlot> c);
    void give_back() noexcept;
    std::shared_ptr<detail::PoolState> state_;
    std::unique_ptr<detail::PoolSlot> slot_;
};

class DbPool {
  public:
    // Opens the pool on the file at exactly `path` and at once opens one connection (set-up
    // included), which stays in the pool as idle. Fails when that connection cannot be
    // opened: missing file, not openable read-write, set-up failure, or the wait runs out.
    static DbResult<DbPool> open(const std::string& path, const PoolOptions& options = {});
    // Same, from "sqlite://" followed by the path, taken verbatim (nothing unescaped,
    // nothing read as a parameter).
    static DbResult<DbPool> connect(std::string_view url, const PoolOptions& options = {});

    // Waits for a free connection (at most options.acquire_timeout, in arrival order),
    // else DbError::pool_timed_out().
    DbResult<PooledConnection> acquire() const;

    const PoolOptions& options() const noexcept;
    std::size_t size() const;        // connections open (idle and borrowed)
    std::size_t idle_count() const;  // connections open and not borrowed
    std::size_t waiting() const;     // acquire() calls waiting for a connection

  private:
    explicit DbPool(std::shared_ptr<detail::PoolState> s) : state_(std::move(s)) {}
    std::shared_ptr<detail::PoolState> state_;
};

}  // namespace dv::db
