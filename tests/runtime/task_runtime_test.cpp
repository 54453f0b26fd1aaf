/*
 * Checks the task runtime from outside. The shared instance is one object with at least one
 * worker, and it runs tasks on a thread other than the caller's. A task that throws does not stop
 * a lone worker from taking the next one. Tasks spawned from several threads at once all run
 * before the runtime is gone.
 */
#include "runtime/task_runtime.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <stdexcept>
#include <thread>
#include <vector>

namespace dv {
namespace {

TEST(TaskRuntime, RunsTasksOffTheCallerThread) {
    auto& rt = TaskRuntime::shared();
    EXPECT_EQ(&rt, &TaskRuntime::shared());
    EXPECT_GE(rt.worker_count(), 1u);
    std::promise<std::thread::id> where;
    rt.spawn([&] { where.set_value(std::this_thread::get_id()); });
    EXPECT_NE(where.get_future().get(), std::this_thread::get_id());
}

TEST(TaskRuntime, AThrowingTaskLeavesTheWorkersRunning) {
    // With one worker, the second task can only run if that worker outlived the throw.
    TaskRuntime rt(1);
    rt.spawn([] { throw std::runtime_error("boom"); });
    std::promise<int> after;
    rt.spawn([&] { after.set_value(7); });
    EXPECT_EQ(after.get_future().get(), 7);
}

TEST(TaskRuntime, RunsEveryTaskSpawnedFromManyThreads) {
    std::atomic<int> done{0};
    {
        TaskRuntime rt(3);
        std::vector<std::thread> spawners;
        for (int t = 0; t < 4; ++t)
            spawners.emplace_back([&] {
                for (int i = 0; i < 500; ++i) rt.spawn([&] { done.fetch_add(1); });
            });
        for (auto& s : spawners) s.join();
        // Leaving the scope drains the queue before the workers stop.
    }
    // Four spawners of 500 tasks each give 2000.
    EXPECT_EQ(done.load(), 2000);
}

}  // namespace
}  // namespace dv
