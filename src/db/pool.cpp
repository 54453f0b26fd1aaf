/*
 * Keeps a bounded set of database connections that every DbPool copy shares through one PoolState
 * guarded by its mutex. acquire() queues callers in arrival order until an idle connection exists
 * or the open count is below max_connections. It then reuses the most recently returned idle
 * connection, or reserves a place and opens a new one outside the lock. PooledConnection hands its
 * slot back on destruction, rolling back any open transaction, and either parks it as idle or
 * closes it. A reaper thread closes idle connections past their idle time or lifetime, and the
 * clock's jump callback wakes every wait so that deadlines are checked again.
 */
#include "db/pool.hpp"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace dv::db {

using Clock = PoolClock;

namespace {

// The default clock: a deadline of time_point::max() waits on the condition variable with no
// time-out, and any other deadline uses the steady clock's wait_until.
class SteadyClock final : public PoolClock {
  public:
    time_point now() const override { return std::chrono::steady_clock::now(); }
    void wait_until(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
                    time_point deadline) const override {
        if (deadline == time_point::max())
            cv.wait(lock);
        else
            cv.wait_until(lock, deadline);
    }
    // Its time never jumps.
    std::shared_ptr<void> on_moved(std::function<void()>) override { return nullptr; }
};

}  // namespace

// One clock is shared by the whole process and created on the first call; function-local static
// initialisation is thread-safe.
std::shared_ptr<PoolClock> steady_pool_clock() {
    static const std::shared_ptr<PoolClock> clock = std::make_shared<SteadyClock>();
    return clock;
}

namespace detail {

// opened_at drives max_lifetime and returned_at drives idle_timeout; discard makes give_back close
// the connection instead of parking it.
struct PoolSlot {
    Connection conn;
    Clock::time_point opened_at;
    Clock::time_point returned_at;
    bool discard = false;
};

// Each queued acquire call owns one on its stack, so a freed place can wake just the caller at the
// front.
struct Waiter {
    std::condition_variable cv;
};

struct PoolState {
    std::string path;
    PoolOptions options;

    std::mutex m;
    std::deque<std::unique_ptr<PoolSlot>> idle;  // most recently returned at the back
    // Counts places reserved in acquire too, so while a connection opens outside the lock, the
    // total still stays within max_connections.
    std::size_t open = 0;                        // idle, borrowed, or being opened
    std::deque<Waiter*> waiters;                 // in arrival order

    std::condition_variable reaper_cv;
    bool stopping = false;
    std::thread reaper;
    std::shared_ptr<void> clock_watch;

    PoolState(std::string p, const PoolOptions& o) : path(std::move(p)), options(o) {
        if (!options.clock) options.clock = steady_pool_clock();
        // Every wait looks at the time again when it jumps.
        clock_watch = options.clock->on_moved([this] {
            // Every waiter is notified, not only the front one, so each rechecks its own deadline
            // after the jump; the reaper recomputes its next due time.
            std::lock_guard lk(m);
            for (Waiter* w : waiters) w->cv.notify_one();
            reaper_cv.notify_one();
        });
    }

    ~PoolState() {
        // The watch is dropped first so that no jump callback reaches a state being torn down;
        // stopping is then set under the lock and the reaper is joined.
        clock_watch.reset();
        {
            std::lock_guard lk(m);
            stopping = true;
        }
        reaper_cv.notify_all();
        if (reaper.joinable()) reaper.join();
    }

    // For example, with max_connections 10, open 10 and no idle connection, a caller has to wait.
    bool can_take() const { return !idle.empty() || open < options.max_connections; }

    // Called with m held, whenever capacity may have been freed.
    void wake_first() {
        // Only the front waiter is notified, which keeps arrival order; once served, it calls
        // wake_first itself, which passes the turn along.
        if (!waiters.empty() && can_take()) waiters.front()->cv.notify_one();
    }

    Clock::time_point now() const { return options.clock->now(); }

    bool expired(const PoolSlot& s, Clock::time_point now) const {
        return now - s.opened_at >= options.max_lifetime;
    }

    // Closes idle connections past their idle time or their age; sleeps until the next one
    // is due.
    void reap_loop() {
        std::unique_lock lk(m);
        while (!stopping) {
            const auto now = this->now();
            std::vector<std::unique_ptr<PoolSlot>> closing;
            for (auto it = idle.begin(); it != idle.end();) {
                // open includes borrowed connections, and the subtraction counts those already
                // picked in this pass. With open 3 and min_idle 2, a first idle-out is closed (3 −
                // 0 > 2) and a second is kept (3 − 1 = 2).
                const bool idle_out = now - (*it)->returned_at >= options.idle_timeout &&
                                      open - closing.size() > options.min_idle;
                // Expiry by lifetime ignores min_idle.
                if (idle_out || expired(**it, now)) {
                    closing.push_back(std::move(*it));
                    it = idle.erase(it);
                } else {
                    ++it;
                }
            }
            open -= closing.size();
            if (!closing.empty()) wake_first();
            // A connection kept past its idle time (the idle minimum) is due at the end of
            // its life only: waiting for a time already past would spin.
            auto next = Clock::time_point::max();
            for (const auto& s : idle) {
                const auto idle_due = s->returned_at + options.idle_timeout;
                // Example: idle_timeout 10 min and max_lifetime 30 min, opened and returned at
                // t=0: due at 10. If min_idle keeps it past 10, it is due at 30.
                const auto due = std::min(idle_due > now ? idle_due : Clock::time_point::max(),
                                          s->opened_at + options.max_lifetime);
                next = std::min(next, due);
            }
            lk.unlock();
            // The closed connections are destroyed with the lock released, so closing the database
            // files does not hold up acquire or give_back.
            closing.clear();
            lk.lock();
            // The destructor may set stopping while the lock is released, and its notify would
            // then come before this wait and be lost.
            if (stopping) break;
            // With no idle connection, next is max, and the reaper sleeps until give_back, a new
            // connection or a clock jump notifies it.
            options.clock->wait_until(reaper_cv, lk, next);
        }
    }
};

}  // namespace detail

namespace {

// Passes only when "SELECT 1" prepares and its step reports a row; any error or a missing row
// fails.
bool ping(Connection& c) {
    auto st = c.prepare("SELECT 1");
    if (!st) return false;
    auto r = st->step();
    return r && *r;
}

}  // namespace

// ---------------------------------------------------------------- PooledConnection

PooledConnection::PooledConnection(std::shared_ptr<detail::PoolState> s,
                                   std::unique_ptr<detail::PoolSlot> c)
    : state_(std::move(s)), slot_(std::move(c)) {}

PooledConnection::PooledConnection(PooledConnection&&) noexcept = default;

PooledConnection& PooledConnection::operator=(PooledConnection&& o) noexcept {
    if (this != &o) {
        // This handle's own connection goes back first so that it is not lost; a self-move does
        // nothing.
        give_back();
        state_ = std::move(o.state_);
        slot_ = std::move(o.slot_);
    }
    return *this;
}

PooledConnection::~PooledConnection() {
    give_back();
}

Connection& PooledConnection::connection() const noexcept {
    // Requires a handle that still holds a slot: a moved-from handle's slot_ is null.
    return slot_->conn;
}

void PooledConnection::discard() noexcept {
    if (slot_) slot_->discard = true;
}

void PooledConnection::give_back() noexcept {
    if (!slot_ || !state_) return;
    // Moving both members out first makes any later call, such as the destructor after a
    // move-assign, return at once.
    auto slot = std::move(slot_);
    auto state = std::move(state_);
    // A transaction left open would hold the next borrower inside it.
    if (slot->conn.in_transaction()) {
        (void)slot->conn.execute_script("ROLLBACK");
        // If the rollback did not end the transaction, the connection is closed rather than
        // reused.
        if (slot->conn.in_transaction()) slot->discard = true;
    }
    const auto now = state->now();
    // Expiry is checked on return too, so an old connection is never parked.
    const bool close = slot->discard || state->expired(*slot, now);
    {
        std::lock_guard lk(state->m);
        if (close) {
            // Closing frees a place in open, so a waiter can open a fresh connection.
            --state->open;
        } else {
            slot->returned_at = now;
            state->idle.push_back(std::move(slot));
        }
        state->wake_first();
    }
    // Wakes the reaper so that its next due time covers the connection just parked.
    state->reaper_cv.notify_one();
    // A closed connection's slot is destroyed here, outside the lock.
}

// ---------------------------------------------------------------- DbPool

DbResult<DbPool> DbPool::open(const std::string& path, const PoolOptions& options) {
    auto state = std::make_shared<detail::PoolState>(path, options);
    auto* raw = state.get();
    // A raw pointer is enough: the PoolState destructor joins this thread, so the thread never
    // outlives the state.
    state->reaper = std::thread([raw] { raw->reap_loop(); });
    DbPool pool(std::move(state));
    {
        // The first connection is borrowed and, when the handle leaves this block, parked as idle,
        // so an unusable database fails open itself.
        auto first = pool.acquire();
        if (!first) return std::unexpected(std::move(first.error()));
    }
    return pool;
}

DbResult<DbPool> DbPool::connect(std::string_view url, const PoolOptions& options) {
    constexpr std::string_view scheme = "sqlite://";
    if (!url.starts_with(scheme))
        return std::unexpected(DbError::usage("a connection string begins with \"sqlite://\""));
    return open(std::string(url.substr(scheme.size())), options);
}

DbResult<PooledConnection> DbPool::acquire() const {
    auto state = state_;  // keeps the pool alive while this call waits
    auto& S = *state;
    // The deadline is fixed once on entry, so early returns from the wait do not extend it.
    const auto deadline = S.now() + S.options.acquire_timeout;

    std::unique_lock lk(S.m);
    // A caller with room available still queues behind earlier waiters, so a newcomer never
    // overtakes them.
    if (!S.waiters.empty() || !S.can_take()) {
        detail::Waiter me;
        S.waiters.push_back(&me);
        auto my_turn = [&] { return S.waiters.front() == &me && S.can_take(); };
        while (!my_turn()) {
            if (S.now() >= deadline) {
                // On time-out the waiter removes itself from wherever it is, and wakes the front
                // waiter in case this caller had taken a notification meant for it.
                S.waiters.erase(std::find(S.waiters.begin(), S.waiters.end(), &me));
                S.wake_first();
                return std::unexpected(DbError::pool_timed_out());
            }
            S.options.clock->wait_until(me.cv, lk, deadline);
        }
        S.waiters.pop_front();
    }
    std::unique_ptr<detail::PoolSlot> slot;
    if (!S.idle.empty()) {
        // The most recently returned connection is reused first, which leaves older ones to reach
        // their idle time.
        slot = std::move(S.idle.back());
        S.idle.pop_back();
    } else {
        ++S.open;  // reserve the place of the connection opened below
    }
    // If room is still left, the next waiter is woken, so several waiters can go in one after
    // another.
    S.wake_first();
    lk.unlock();

    if (slot) {
        // A stale connection is replaced in the same place.
        if (S.expired(*slot, S.now()) || (S.options.ping_before_acquire && !ping(slot->conn)))
            slot.reset();
    }
    if (!slot) {
        auto c = Connection::open(S.path, S.options.connection);
        if (!c) {
            // The reserved place is released under the lock, and the next waiter can use it.
            lk.lock();
            --S.open;
            S.wake_first();
            return std::unexpected(std::move(c.error()));
        }
        const auto now = S.now();
        slot.reset(new detail::PoolSlot{std::move(*c), now, now, false});
        S.reaper_cv.notify_one();
    }
    return PooledConnection(std::move(state), std::move(slot));
}

const PoolOptions& DbPool::options() const noexcept {
    return state_->options;
}

// Includes places reserved for connections still being opened.
std::size_t DbPool::size() const {
    std::lock_guard lk(state_->m);
    return state_->open;
}

std::size_t DbPool::idle_count() const {
    std::lock_guard lk(state_->m);
    return state_->idle.size();
}

std::size_t DbPool::waiting() const {
    std::lock_guard lk(state_->m);
    return state_->waiters.size();
}

}  // namespace dv::db
