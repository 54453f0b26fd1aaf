/*
 * Runs queued tasks on a fixed set of worker threads that share one mutex-guarded queue. spawn
 * pushes a task and wakes the most recently idled worker only when the queue has grown past the
 * number of workers already spinning. A worker that finds the queue empty spins about 50
 * microseconds, watching the atomic queue length, before it joins the idle list and sleeps on its
 * own condition variable. Destruction marks stopping and signals every worker; each one drains the
 * queue before it returns.
 */
#include "runtime/task_runtime.hpp"

#include <chrono>
#include <utility>

namespace dv {

TaskRuntime& TaskRuntime::shared() {
    // Leaked on purpose: workers must outlive every static that a task may
    // still touch while the process ends.
    static TaskRuntime* runtime = [] {
        // hardware_concurrency may give 0 when the count is unknown, so one worker is used then.
        unsigned n = std::thread::hardware_concurrency();
        return new TaskRuntime(n == 0 ? 1 : n);
    }();
    return *runtime;
}

TaskRuntime::TaskRuntime(std::size_t workers) {
    if (workers == 0) workers = 1;
    workers_.reserve(workers);
    for (std::size_t i = 0; i < workers; ++i) workers_.push_back(std::make_unique<Worker>());
    // Started once every Worker exists: a worker only touches its own.
    for (auto& w : workers_) {
        Worker* self = w.get();
        self->thread = std::thread([this, self] { run_worker(*self); });
    }
}

TaskRuntime::~TaskRuntime() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        // Set under the lock, so a worker about to wait sees its predicate true, and a spinning
        // worker sees stopping_ once it relocks.
        for (auto& w : workers_) w->signalled = true;
    }
    for (auto& w : workers_) w->wake.notify_one();
    for (auto& w : workers_) {
        if (w->thread.joinable()) w->thread.join();
    }
}

void TaskRuntime::spawn(std::function<void()> task) {
    if (!task) return;
    Worker* wake = nullptr;
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(task));
        // Spinners read this copy of the length without taking the mutex.
        queued_.store(queue_.size(), std::memory_order_release);
        // With two tasks queued and one worker spinning, 2 > 1, so one sleeper is woken. With one
        // task and one spinner, none is woken and the spinner takes the task.
        if (queue_.size() > spinning_ && !idle_.empty()) {
            wake = idle_.back();
            idle_.pop_back();
            wake->signalled = true;
        }
    }
    if (wake != nullptr) wake->wake.notify_one();
}

void TaskRuntime::run_worker(Worker& self) {
    std::unique_lock lock(mutex_);
    for (;;) {
        if (!queue_.empty()) {
            std::function<void()> task = std::move(queue_.front());
            queue_.pop_front();
            queued_.store(queue_.size(), std::memory_order_release);
            lock.unlock();
            try {
                task();
            } catch (...) {
            }
            task = nullptr;  // the task's captures go before the lock is taken again
            lock.lock();
            continue;
        }
        // A runtime being destroyed still drains what was queued.
        if (stopping_) return;
        // Counted under the lock, so spawn can skip a wake that this worker will cover.
        ++spinning_;
        lock.unlock();
        const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(50);
        while (queued_.load(std::memory_order_acquire) == 0 &&
               std::chrono::steady_clock::now() < until) {
#if defined(__x86_64__) || defined(__i386__)
            __builtin_ia32_pause();
#else
            std::this_thread::yield();
#endif
        }
        lock.lock();
        --spinning_;
        // A task may have come between unlock and lock. spawn did not wake anyone for it while
        // this worker counted as spinning, so sleeping now would leave it queued.
        if (!queue_.empty() || stopping_) continue;
        // Pushed last, so it is the first picked.
        idle_.push_back(&self);
        self.wake.wait(lock, [&] { return self.signalled; });
        self.signalled = false;
    }
}

}  // namespace dv
