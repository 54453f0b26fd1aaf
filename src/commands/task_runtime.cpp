#include "commands/task_runtime.hpp"

#include <utility>

namespace dv {

TaskRuntime& TaskRuntime::shared() {
    // Leaked on purpose: workers must outlive every static that a task may
    // still touch while the process ends.
    static TaskRuntime* runtime = [] {
        unsigned n = std::thread::hardware_concurrency();
        return new TaskRuntime(n == 0 ? 1 : n);
    }();
    return *runtime;
}

TaskRuntime::TaskRuntime(std::size_t workers) {
    if (workers == 0) workers = 1;
    workers_.reserve(workers);
    for (std::size_t i = 0; i < workers; ++i) {
        workers_.emplace_back([this] { run_worker(); });
    }
}

TaskRuntime::~TaskRuntime() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (auto& worker : workers_) {
        if (worker.joinable()) worker.join();
    }
}

void TaskRuntime::spawn(std::function<void()> task) {
    if (!task) return;
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(task));
    }
    wake_.notify_one();
}

void TaskRuntime::run_worker() {
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            // A runtime being destroyed still drains what was queued.
            if (queue_.empty()) return;
            task = std::move(queue_.front());
            queue_.pop_front();
        }
        try {
            task();
        } catch (...) {
        }
    }
}

}  // namespace dv
