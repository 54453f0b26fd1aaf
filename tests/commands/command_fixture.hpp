#pragma once

// Calls commands through route_command, as a page would, and waits for the answer.

#include "commands/router.hpp"
#include "json/json.hpp"
#include "support/db_fixture.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace dv::test {

struct Answer {
    bool ok = false;
    std::string json;  // the result, or the error as a JSON string
    std::thread::id thread;
};

class RecordingSink : public EventSink {
  public:
    void emit(std::string_view event, std::string_view payload) override {
        std::lock_guard lock(mutex_);
        events_.emplace_back(std::string(event), std::string(payload));
    }
    std::vector<std::pair<std::string, std::string>> events() const {
        std::lock_guard lock(mutex_);
        return events_;
    }

  private:
    mutable std::mutex mutex_;
    std::vector<std::pair<std::string, std::string>> events_;
};

class CommandFixture : public test::DbFixture {
  protected:
    CommandContext context() { return CommandContext{shared_pool(), &sink_}; }

    // Starts the command; the future settles with its answer.
    std::future<Answer> start(std::string_view name, std::string args) {
        auto promise = std::make_shared<std::promise<Answer>>();
        auto future = promise->get_future();
        const bool routed =
            route_command(context(), name, std::move(args), [promise](bool ok, std::string json) {
                promise->set_value({ok, std::move(json), std::this_thread::get_id()});
            });
        if (!routed) promise->set_value({false, "<not routed>", {}});
        return future;
    }

    Answer call(std::string_view name, std::string args = "{}") {
        auto future = start(name, std::move(args));
        if (future.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
            ADD_FAILURE() << name << " did not answer";
            return {};
        }
        return future.get();
    }

    // The answer of a command that must succeed.
    std::string ok(std::string_view name, std::string args = "{}") {
        Answer a = call(name, std::move(args));
        EXPECT_TRUE(a.ok) << name << " " << a.json;
        return a.json;
    }
    // The error text (as its JSON string) of a command that must fail.
    std::string err(std::string_view name, std::string args = "{}") {
        Answer a = call(name, std::move(args));
        EXPECT_FALSE(a.ok) << name << " " << a.json;
        return a.json;
    }

    RecordingSink sink_;
};

// The JSON string form of a text, as the router writes it into an error answer.
inline std::string as_json_string(std::string_view s) {
    std::string out;
    json::append_compact_string(out, s);
    return out;
}

}  // namespace dv::test
