#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace dv {

// The process-wide pool of worker threads that runs every command and the
// other background work (update check, dialogs' follow-ups). One worker per
// logical processor; created on first use and never torn down, so no task can
// hold up the process exit.
class TaskRuntime {
  public:
    static TaskRuntime& shared();

    // Queues the task; it runs on some worker, never on the caller's thread.
    // An exception escaping the task is swallowed so the worker survives.
    void spawn(std::function<void()> task);

    std::size_t worker_count() const { return workers_.size(); }

    explicit TaskRuntime(std::size_t workers);
    ~TaskRuntime();
    TaskRuntime(const TaskRuntime&) = delete;
    TaskRuntime& operator=(const TaskRuntime&) = delete;

  private:
    struct Worker {
        std::thread thread;
        std::condition_variable wake;
        bool signalled = false;
    };
    void run_worker(Worker& self);

    std::mutex mutex_;
    std::deque<std::function<void()>> queue_;
    // Idle workers, the most recently idle last: a new task goes to the worker
    // whose caches are still warm rather than round the whole pool.
    std::vector<Worker*> idle_;
    // Workers that look for a task for a short while before they sleep, and the
    // queue length they watch: a command that follows another closely skips
    // the cost of waking a sleeping thread.
    std::size_t spinning_ = 0;
    std::atomic<std::size_t> queued_{0};
    bool stopping_ = false;
    std::vector<std::unique_ptr<Worker>> workers_;
};

}  // namespace dv
