/*
 * Tests the connection pool's sizing, waiting, expiry and error behaviour against the fixture's
 * database file. HandClock takes the place of the pool's clock: time moves only when a test calls
 * advance(), which then runs every callback the pool registered through on_moved. Each wait the
 * pool begins is counted by its deadline, so a test calls waits_begun before advancing and knows
 * the pool has already read the time. Tests that need real concurrency use plain threads, with
 * eventually() polling for the other thread's effect. The permission tests fork a child that opens
 * the file as an unprivileged user and reports back through its exit status or a pipe.
 */
#include "db/pool.hpp"

#include "support/db_fixture.hpp"
#include "support/unprivileged.hpp"
#include "support/value_of.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace dv::db::test {
namespace {

using dv::test::value_of;

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using dv::test::foreign_keys_of;

// A clock that moves only when the test moves it. It counts the waits begun on
// it by their deadline, so that a test knows when the pool has looked at the time.
class HandClock final : public PoolClock {
  public:
    // now_ counts nanoseconds from the clock's epoch; being atomic, it lets advance() on the test
    // thread and now() on pool threads run without sharing a lock.
    time_point now() const override { return time_point(std::chrono::nanoseconds(now_.load())); }

    // The deadline is only recorded, never waited for: the wait ends only when `cv` is notified,
    // so the pool must be woken after each advance() to look at the time again.
    void wait_until(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
                    time_point deadline) const override {
        {
            // Counted before waiting and under its own mutex, so that waits_begun sees every wait,
            // even one that starts before the test begins to watch.
            std::lock_guard g(waits_m_);
            ++waits_[deadline];
        }
        // Wakes any waits_begun call so it re-checks its count.
        waits_cv_.notify_all();
        // After waking, the pool re-reads now(); if its deadline is still ahead, it begins another
        // wait with the same deadline, which raises that deadline's count to 2.
        cv.wait(lock);  // until notified: the time moves only by advance()
    }

    // Registers a callback for each advance(). The returned handle owns a null pointer whose
    // deleter erases the callback, so the callback stays registered as long as any copy of the
    // handle lives.
    std::shared_ptr<void> on_moved(std::function<void()> moved) override {
        std::lock_guard g(watchers_m_);
        const int id = next_id_++;
        watchers_.emplace(id, std::move(moved));
        // The deleter captures `this`, so the handle has to be released before the clock is
        // destroyed.
        return std::shared_ptr<void>(nullptr, [this, id](void*) {
            std::lock_guard g(watchers_m_);
            watchers_.erase(id);
        });
    }

    // Time moves first and the callbacks run afterwards, so each callback already sees the new
    // time when it wakes its waiter.
    void advance(std::chrono::milliseconds by) {
        now_ += std::chrono::nanoseconds(by).count();
        std::lock_guard g(watchers_m_);
        // Callbacks run with watchers_m_ held, so a callback must not register or release a watch
        // itself.
        for (auto& [id, moved] : watchers_) moved();
    }

    // Whether `count` waits with this deadline have begun (waiting for them, in real
    // time, at most 30 s).
    bool waits_begun(time_point deadline, int count) const {
        // operator[] inserts a zero count for a deadline not yet seen, so asking before the pool's
        // first wait is allowed.
        std::unique_lock g(waits_m_);
        // The predicate is re-checked on each notify from wait_until; the result is false only
        // when 30 s of real time pass with the count still below `count`.
        return waits_cv_.wait_for(g, 30s, [&] { return waits_[deadline] >= count; });
    }

  private:
    // The clock starts one hour after its epoch; the tests only ever use now() plus or minus a
    // duration, never the absolute value.
    std::atomic<std::int64_t> now_{std::chrono::nanoseconds(1h).count()};
    mutable std::mutex waits_m_;
    mutable std::condition_variable waits_cv_;
    // Keyed by the exact time_point, so a test must compute the same deadline the pool does, for
    // example now() plus acquire_timeout, read while the clock is still.
    mutable std::map<time_point, int> waits_;
    std::mutex watchers_m_;
    std::map<int, std::function<void()>> watchers_;
    int next_id_ = 0;
};

// Each test gets a fresh HandClock. Only pools opened with by_hand() options go by it; the other
// pools keep the default steady clock.
struct PoolTest : dv::test::DbFixture {
    // Waits until `cond` holds (another thread's doing), for at most 30 s.
    template <class F>
    static bool eventually(F cond) {
        // Polls every millisecond of real time and gives up after 30 s, so a condition that never
        // holds fails the test instead of hanging it.
        const auto end = std::chrono::steady_clock::now() + 30s;
        while (!cond()) {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(1ms);
        }
        return true;
    }

    std::shared_ptr<HandClock> clock = std::make_shared<HandClock>();
    // Only the clock is changed; every other option keeps its default value.
    PoolOptions by_hand() const {
        PoolOptions o;
        o.clock = clock;
        return o;
    }
};

// The pool opens one connection at once and keeps it idle; a handle gives its connection back when
// destroyed, and copies of DbPool share the same connections and counters.
TEST_F(PoolTest, OpeningKeepsOneIdleConnection) {
    auto pool = open_pool();
    EXPECT_EQ(pool.size(), 1u);
    EXPECT_EQ(pool.idle_count(), 1u);
    {
        // The held connection is the idle one, since the size stays at 1.
        auto c = pool.acquire();
        ASSERT_TRUE(c);
        EXPECT_EQ(pool.size(), 1u);
        EXPECT_EQ(pool.idle_count(), 0u);
    }
    // The handle gave its connection back.
    EXPECT_EQ(pool.idle_count(), 1u);
    // Copies share the one pool.
    DbPool copy = pool;
    // Acquiring through the copy empties the original's idle count, which shows that the state is
    // shared rather than duplicated.
    auto c = copy.acquire();
    ASSERT_TRUE(c);
    EXPECT_EQ(pool.idle_count(), 0u);
}

// These values are the defaults that the other tests change one at a time.
TEST_F(PoolTest, DefaultSettings) {
    const PoolOptions o;
    EXPECT_EQ(o.max_connections, 10u);
    EXPECT_EQ(o.min_idle, 0u);
    EXPECT_EQ(o.acquire_timeout, 30s);
    EXPECT_TRUE(o.ping_before_acquire);
    EXPECT_EQ(o.idle_timeout, 600s);
    EXPECT_EQ(o.max_lifetime, 1800s);
    EXPECT_EQ(o.connection.busy_timeout, 5000ms);
    EXPECT_EQ(o.connection.statement_cache_capacity, 100u);
    EXPECT_TRUE(o.connection.foreign_keys);
    EXPECT_FALSE(o.connection.create_if_missing);
    // The program's pool goes by real time.
    EXPECT_EQ(o.clock, steady_pool_clock());
    // A clock on the steady time base reads no earlier than a steady_clock reading taken just
    // before it.
    const auto before = std::chrono::steady_clock::now();
    EXPECT_GE(o.clock->now(), before);
}

TEST_F(PoolTest, NeverCreatesTheFile) {
    // open() on a path that does not exist must fail without creating the file, since
    // create_if_missing is off by default.
    const auto missing = dir_.file("absent.db");
    auto pool = DbPool::open(missing.string());
    ASSERT_FALSE(pool);
    // The engine's error code is passed through unchanged.
    EXPECT_EQ(pool.error().code(), 14);
    EXPECT_FALSE(fs::exists(missing));

    auto url = DbPool::connect("sqlite://" + missing.string());
    ASSERT_FALSE(url);
    EXPECT_FALSE(fs::exists(missing));
    EXPECT_TRUE(DbPool::connect("sqlite://" + file_));
    // A bare path with no scheme is refused even though the file exists.
    EXPECT_FALSE(DbPool::connect(file_));
}

// Ten connections are the default maximum, so the eleventh acquire has to wait, and it fails once
// the hand clock reaches acquire_timeout.
TEST_F(PoolTest, TenAtOnceThenTheNextWaitsAndTimesOut) {
    PoolOptions o = by_hand();
    o.acquire_timeout = 300ms;
    auto pool = open_pool(o);
    // Holding all ten handles keeps every connection lent out; their destructors return them when
    // the test ends.
    std::vector<PooledConnection> held;
    for (int i = 0; i < 10; ++i) {
        auto c = pool.acquire();
        ASSERT_TRUE(c) << i;
        held.push_back(std::move(*c));
    }
    EXPECT_EQ(pool.size(), 10u);
    // Read before the waiter starts; the clock does not move in between, so this equals the
    // deadline the acquire computes.
    const auto deadline = clock->now() + 300ms;
    std::optional<DbResult<PooledConnection>> eleventh;
    // `eleventh` is written only by the waiter and read only after join(), which orders the two
    // accesses.
    std::thread waiter([&] { eleventh.emplace(pool.acquire()); });
    // The first wait means the waiter has queued and read the time.
    ASSERT_TRUE(clock->waits_begun(deadline, 1));
    // Short of its time-out it waits on.
    clock->advance(299ms);
    // At 299 ms the pool was woken, found 1 ms left and waited again with the same deadline, which
    // makes a second wait.
    ASSERT_TRUE(clock->waits_begun(deadline, 2));
    EXPECT_EQ(pool.waiting(), 1u);
    // The last millisecond reaches the deadline exactly, so the acquire fails and the waiter
    // thread ends.
    clock->advance(1ms);
    waiter.join();
    // On time-out the pool opens nothing extra and drops the waiter from its queue.
    ASSERT_FALSE(*eleventh);
    EXPECT_EQ(eleventh->error(), DbError::pool_timed_out());
    EXPECT_EQ(pool.size(), 10u);
    EXPECT_EQ(pool.waiting(), 0u);
}

// With a maximum of one connection, a release 1 ms before the deadline must reach the waiter
// before its time-out does.
TEST_F(PoolTest, AWaiterServedBeforeItsTimeOutGetsTheConnection) {
    PoolOptions o = by_hand();
    o.max_connections = 1;
    o.acquire_timeout = 300ms;
    auto pool = open_pool(o);
    // value() moves the connection out of the result; reset() gives it back to the pool.
    std::optional<PooledConnection> held(pool.acquire().value());
    const auto deadline = clock->now() + 300ms;
    std::optional<DbResult<PooledConnection>> second;
    std::thread waiter([&] { second.emplace(pool.acquire()); });
    // Same deadline bookkeeping as in the previous test: two waits at the same deadline means the
    // waiter is still queued at 299 ms.
    ASSERT_TRUE(clock->waits_begun(deadline, 1));
    clock->advance(299ms);
    ASSERT_TRUE(clock->waits_begun(deadline, 2));
    // Returned with 1 ms left; the waiting acquire must succeed rather than time out.
    held.reset();
    waiter.join();
    EXPECT_TRUE(*second);
    EXPECT_EQ(pool.waiting(), 0u);
}

// Runs on the real clock, because the order in which waiters are served does not depend on time.
TEST_F(PoolTest, WaitersAreServedInArrivalOrder) {
    PoolOptions o;
    o.max_connections = 2;
    auto pool = open_pool(o);
    std::vector<PooledConnection> held;
    // Both connections are lent out, so each of the three waiters below has to queue.
    for (int i = 0; i < 2; ++i) held.push_back(std::move(pool.acquire().value()));

    std::mutex m;
    std::vector<int> order;
    std::vector<std::thread> waiters;
    // One slot per waiter; a waiter fills it only if its acquire succeeds.
    std::vector<std::optional<PooledConnection>> got(3);
    for (int i = 0; i < 3; ++i) {
        // Each waiter appends its index to `order` under `m` once served, so `order` records the
        // order of service.
        waiters.emplace_back([&, i] {
            auto c = pool.acquire();
            std::lock_guard lk(m);
            order.push_back(i);
            if (c) got[i].emplace(std::move(*c));
        });
        // The next one arrives only once this one is queued.
        ASSERT_TRUE(eventually([&] { return pool.waiting() == static_cast<std::size_t>(i + 1); }));
    }
    // The first connection returned goes to waiter 0, the earliest arrival.
    held.pop_back();
    ASSERT_TRUE(eventually([&] {
        std::lock_guard lk(m);
        return order.size() == 1;
    }));
    // Waiters 1 and 2 are still queued.
    EXPECT_EQ(pool.waiting(), 2u);
    // The second connection returned goes to waiter 1.
    held.pop_back();
    ASSERT_TRUE(eventually([&] {
        std::lock_guard lk(m);
        return order.size() == 2;
    }));
    {
        std::lock_guard lk(m);
        // Returning waiter 0's connection serves waiter 2, the last one queued; done under `m`
        // because the waiter threads also write to `got`.
        got[0].reset();
    }
    for (auto& t : waiters) t.join();
    // The arrival order was forced by waiting for each waiter to queue before starting the next.
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
    EXPECT_TRUE(got[1].has_value());
    EXPECT_TRUE(got[2].has_value());
}

// 24 threads each make 20 acquires, 480 in all, through the default maximum of ten connections;
// every connection handed out must have foreign keys on.
TEST_F(PoolTest, ManyThreadsShareTenConnectionsAndEveryOneEnforcesForeignKeys) {
    auto pool = migrated_pool();
    std::atomic<int> failures = 0, fk_off = 0;
    // lent counts handles that threads hold at once, and peak is its highest value; most is the
    // largest pool size seen at any acquire.
    std::atomic<std::size_t> most = 0, lent = 0, peak = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 24; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 20; ++i) {
                auto c = pool.acquire();
                if (!c) {
                    ++failures;
                    continue;
                }
                // Incremented only after a successful acquire, so a failed one never counts as
                // lent.
                const auto now_lent = ++lent;
                peak = std::max(peak.load(), now_lent);
                most = std::max(most.load(), pool.size());
                // Reads the connection's foreign-key setting; any connection whose value is not 1
                // is counted.
                if (foreign_keys_of(**c) != 1) ++fk_off;
                // Reads only: concurrent writers are the engine's business (busy time-out).
                auto r = (*c)->query_one("SELECT count(*) AS n FROM settings WHERE code <> ?",
                                         "k" + std::to_string(t) + "-" + std::to_string(i),
                                         [](const Row& row) { return row.get_i64("n"); });
                // Read-only queries; the bound parameter changes on each iteration, and any query
                // error counts as a failure.
                if (!r) ++failures;
                std::this_thread::yield();
                --lent;
            }
        });
    }
    // Every handle is destroyed inside its thread, so after the joins all connections have been
    // returned.
    for (auto& t : threads) t.join();
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(fk_off, 0);
    EXPECT_LE(peak, 10u);
    EXPECT_LE(most, 10u);
    // Nothing stays lent once the threads are done: every open connection is idle.
    EXPECT_EQ(pool.idle_count(), pool.size());
}

// Holding ten handles at once forces ten distinct connections, and each of them must both report
// foreign keys on and refuse the insert.
TEST_F(PoolTest, ForeignKeysOnInEveryNewConnection) {
    auto pool = migrated_pool();
    std::vector<PooledConnection> held;
    for (int i = 0; i < 10; ++i) {
        held.push_back(std::move(pool.acquire().value()));
        EXPECT_EQ(foreign_keys_of(*held.back()), 1) << i;
        // The row refers to concours_id 42; on every connection the insert must fail with the
        // engine's code 787.
        auto orphan =
            held.back()->execute("INSERT INTO parties (concours_id, numero) VALUES (?, ?)", 42, 1);
        ASSERT_FALSE(orphan);
        EXPECT_EQ(orphan.error().code(), 787);
    }
}

// With a single connection, the second acquire gets back the one on which a transaction was left
// open.
TEST_F(PoolTest, ATransactionLeftOpenIsRolledBackOnReturn) {
    PoolOptions o;
    // One connection, so the second acquire cannot be served by a different connection.
    o.max_connections = 1;
    auto pool = migrated_pool(o);
    {
        auto c = pool.acquire();
        ASSERT_TRUE(c) << c.error().message();
        ASSERT_TRUE(
            (*c)->execute_script("BEGIN; INSERT INTO settings (code, value) VALUES ('x', 'y');"));
    }
    // On return, the pool rolled back the open BEGIN, so the connection is out of any transaction.
    auto c = pool.acquire();
    ASSERT_TRUE(c) << c.error().message();
    // The insert of 'x' was rolled back along with the transaction, so the query below finds no
    // row.
    EXPECT_FALSE((*c)->in_transaction());
    EXPECT_EQ((*c)->query_optional("SELECT value FROM settings WHERE code = 'x'",
                                   [](const Row& r) { return r.get_text("value"); })
                  .value(),
              std::nullopt);
}

TEST_F(PoolTest, IdleConnectionsAreClosedAfterTheirIdleTime) {
    PoolOptions o = by_hand();
    o.idle_timeout = 100ms;
    // Read before open(), because the pool gives its first connection back at once, and its idle
    // deadline is that moment plus 100 ms.
    const auto due = clock->now() + 100ms;  // the first connection is given back at once
    auto pool = open_pool(o);
    // The pool has begun waiting for the idle deadline of its one connection.
    ASSERT_TRUE(clock->waits_begun(due, 1));
    clock->advance(99ms);
    // At 99 ms the pool woke, found the deadline still ahead and waited again, and the connection
    // is still open.
    ASSERT_TRUE(clock->waits_begun(due, 2));
    EXPECT_EQ(pool.size(), 1u);
    // Reaching 100 ms exactly closes the connection; its closing happens on the pool's side, hence
    // eventually().
    clock->advance(1ms);
    EXPECT_TRUE(eventually([&] { return pool.size() == 0; }));
    // A closed pool place is opened again on demand.
    auto c = pool.acquire();
    // After the close the pool is empty, and an acquire opens a new connection.
    ASSERT_TRUE(c);
    EXPECT_EQ(pool.size(), 1u);
}

// max_lifetime closes a connection whose age has reached it, either when the connection is given
// back or later while it sits idle.
TEST_F(PoolTest, ConnectionsAreClosedAtTheEndOfTheirLife) {
    PoolOptions o = by_hand();
    o.max_lifetime = 150ms;
    auto pool = open_pool(o);
    {
        auto c = pool.acquire();
        ASSERT_TRUE(c);
        // Advanced while the connection is held, so it comes back exactly 150 ms old, which is at
        // its lifetime and not past it.
        clock->advance(150ms);
    }
    // Given back at its age: closed, not kept.
    EXPECT_EQ(pool.idle_count(), 0u);
    // An age equal to max_lifetime already counts as expired: the connection is closed, not kept.
    EXPECT_EQ(pool.size(), 0u);

    // One given back just short of it is kept, then closed when its time comes.
    const auto born = clock->now();
    {
        // The pool is empty, so this acquire opens a new connection born at the current clock
        // time.
        auto c = pool.acquire();
        ASSERT_TRUE(c);
        // Given back at 149 ms old, 1 ms short of its lifetime.
        clock->advance(149ms);
    }
    // Kept idle, because it is still younger than max_lifetime.
    EXPECT_EQ(pool.idle_count(), 1u);
    // The pool's idle wait targets the end of life, born plus 150 ms, which comes before the 600 s
    // idle time-out.
    ASSERT_TRUE(clock->waits_begun(born + 150ms, 1));
    // Reaching 150 ms closes the idle connection.
    clock->advance(1ms);
    EXPECT_TRUE(eventually([&] { return pool.size() == 0; }));
}

// The idle minimum keeps a connection past its idle time; the pool then waits for the
// end of its life (a wait for a time already past would spin).
TEST_F(PoolTest, TheIdleMinimumIsKeptOpen) {
    // The connection outlives its 50 ms idle time because min_idle is 1, but its 1000 ms lifetime
    // still ends it.
    PoolOptions o = by_hand();
    o.idle_timeout = 50ms;
    o.max_lifetime = 1000ms;
    o.min_idle = 1;
    // The pool opens its first connection at this clock time, which therefore is both its birth
    // and the start of its idle time.
    const auto born = clock->now();
    auto pool = open_pool(o);
    // The first wait targets the end of the idle time, at born plus 50 ms.
    ASSERT_TRUE(clock->waits_begun(born + 50ms, 1));
    // Past the idle deadline; min_idle keeps the connection open.
    clock->advance(200ms);
    // The pool now waits for the end of the connection's life, born plus 1000 ms, instead of
    // repeating a wait for the idle deadline, which has already passed.
    ASSERT_TRUE(clock->waits_begun(born + 1000ms, 1));
    EXPECT_EQ(pool.size(), 1u);
    EXPECT_EQ(pool.idle_count(), 1u);
    // 200 plus 800 brings the clock to born plus 1000 ms, and the lifetime closes the connection
    // despite min_idle.
    clock->advance(800ms);
    EXPECT_TRUE(eventually([&] { return pool.size() == 0; }));
}

// A temporary table lives on its own connection only: it tells whether the
// next acquire hands back the same connection.
TEST_F(PoolTest, DiscardedConnectionIsNotReused) {
    // A single connection, so a fresh acquire either gets back the same connection or a newly
    // opened one.
    PoolOptions o;
    o.max_connections = 1;
    auto pool = open_pool(o);
    // Counts the temporary marker table, which exists only on the connection that created it: 1
    // means the same connection, 0 means a new one.
    auto marked = [](PooledConnection& c) {
        return c->query_one("SELECT count(*) AS n FROM temp.sqlite_master WHERE name = 'marker'",
                            [](const Row& r) { return r.get_i64("n"); });
    };
    {
        auto c = pool.acquire();
        ASSERT_TRUE(c) << c.error().message();
        // The marker stays on the connection after the handle gives it back.
        ASSERT_TRUE((*c)->execute("CREATE TEMP TABLE marker (x)"));
    }
    {
        // Given back as it was: the same connection comes again.
        auto c = pool.acquire();
        // This is the same connection, because the pool holds only one and it was returned
        // unchanged.
        ASSERT_TRUE(c) << c.error().message();
        auto n = marked(*c);
        ASSERT_TRUE(n) << n.error().message();
        EXPECT_EQ(*n, 1);
        // discard() closes the connection instead of returning it, so the pool keeps nothing.
        c->discard();
    }
    // Discarding lowers the size at once, leaving room for a new connection.
    EXPECT_EQ(pool.size(), 0u);
    auto c = pool.acquire();
    ASSERT_TRUE(c) << c.error().message();
    EXPECT_EQ(pool.size(), 1u);
    auto n = marked(*c);
    ASSERT_TRUE(n) << n.error().message();
    // The new connection has no marker, which shows that the discarded one was not reused.
    EXPECT_EQ(*n, 0);
}

// Another connection holds the write lock; a write through the pool retries for the busy
// time-out (5 s) and then fails with SQLITE_BUSY.
TEST_F(PoolTest, LockedDatabaseFailsAfterTheBusyTimeout) {
    // The pool's connections use the default 5 s busy time-out.
    auto pool = migrated_pool();
    // A separate connection outside the pool takes the write lock with BEGIN IMMEDIATE and holds
    // it through the pool's write.
    auto holder = open_connection();
    ASSERT_TRUE(holder.execute_script(
        "BEGIN IMMEDIATE; INSERT INTO settings (code, value) VALUES ('held', '1');"));
    // Acquiring succeeds while the lock is held; only the write has to wait.
    auto c = pool.acquire();
    ASSERT_TRUE(c);
    // Measured in real time, because the busy time-out runs inside the engine, not on the pool's
    // clock.
    const auto start = std::chrono::steady_clock::now();
    auto r = (*c)->execute("INSERT INTO settings (code, value) VALUES ('theme', 'blue')");
    const auto waited = std::chrono::steady_clock::now() - start;
    ASSERT_FALSE(r);
    // Code 5 is the SQLITE_BUSY named above, and its text follows the driver's "error returned
    // from database" form.
    EXPECT_EQ(r.error().code(), 5);
    EXPECT_EQ(r.error().message(), "error returned from database: (code: 5) database is locked");
    // Checked against 4.5 s, below the full 5 s, as a lower bound that leaves room for timing.
    EXPECT_GE(waited, 4500ms);
    ASSERT_TRUE(holder.execute_script("COMMIT"));
    // Once the holder commits, the same write succeeds on the same pooled connection.
    EXPECT_TRUE((*c)->execute("INSERT INTO settings (code, value) VALUES ('theme', 'blue')"));
}

// A read-only file must make open() fail with SQLITE_READONLY rather than hand out connections
// that cannot write.
TEST_F(PoolTest, WriteProtectedFileIsRefused) {
    // The pool is a temporary that is destroyed at the end of this statement, so its thread is
    // gone before fork().
    migrated_pool();  // dropped before the fork: the child starts without the pool's thread
    // chmod does not bind root: check as an unprivileged user in a child process.
    ::chmod(file_.c_str(), 0444);
    ::chmod(dir_.path().c_str(), 0755);
    // Only the child changes user; the parent learns the outcome from its exit status alone.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // chmod does not bind root, so the child runs as an unprivileged user before opening the
        // file.
        dv::test::become_nobody_if_root();
        auto p = DbPool::open(file_);
        if (p) _exit(1);
        // Exit 0 when the open fails with code 8, 1 when it succeeds and 2 on any other error;
        // _exit skips the exit handlers that the forked child inherited.
        _exit(p.error().code() == 8 ? 0 : 2);  // SQLITE_READONLY
    }
    int status = 0;
    // Waits for the child, so that the permissions and the child's process are dealt with before
    // the test ends.
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(PoolTest, ReadOnlyFolder) {
    // Migrates the file and closes it again before the folder is made read-only.
    migrated_pool();
    ::chmod(file_.c_str(), 0666);
    ::chmod(dir_.path().c_str(), 0555);
    int fds[2];
    // The pipe carries the child's findings back as text, since assertions made in the child would
    // not reach the parent's results.
    ASSERT_EQ(pipe(fds), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    // In the child: as an unprivileged user, the file is readable and writable but the folder is
    // not writable.
    if (pid == 0) {
        close(fds[0]);
        dv::test::become_nobody_if_root();
        std::string report;
        // The file opens and reads, but a write cannot create its journal beside it.
        if (auto p = DbPool::open(file_); !p) {
            // If the open itself fails, the report holds only its message and the code from
            // opening a second file.
            report = "open: " + p.error().message();
        } else {
            auto c = p->acquire();
            auto n = (*c)->query_one("SELECT count(*) AS n FROM schema_migrations",
                                     [](const Row& r) { return r.get_i64("n"); });
            auto w = (*c)->execute("INSERT INTO settings (code, value) VALUES ('theme', 'red')");
            // The report is "row count|write result", followed below by "|" and the code from
            // trying to open a new file in the folder.
            report = (n ? std::to_string(*n) : n.error().message()) + "|" +
                     (w ? std::string("written") : w.error().message());
        }
        // Nor is any file created in the folder.
        auto missing = DbPool::open((dir_.path() / "other.db").string());
        // "created" would mean the open made a file in a read-only folder; otherwise the open's
        // error code is appended.
        report += missing ? "|created" : "|" + std::to_string(missing.error().code());
        (void)!write(fds[1], report.data(), report.size());
        _exit(0);
    }
    // The parent closes its write end, so that read() below reaches end-of-file once the child
    // exits.
    close(fds[1]);
    std::string report;
    char buf[512];
    // Reads until end-of-file, appending each chunk, because the report may come in more than one
    // piece.
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;)
        report.append(buf, static_cast<std::size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    // Reading returns the migration count of 3, the write fails because its journal cannot be
    // created, and opening the missing file fails with 14.
    EXPECT_EQ(
        report,
        "3|error returned from database: (code: 1544) attempt to write a readonly database|14");
    // Besides failing, the open left no file in the folder.
    EXPECT_FALSE(fs::exists(dir_.file("other.db")));
}

}  // namespace
}  // namespace dv::db::test
