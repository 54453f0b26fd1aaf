#pragma once

#include "calls/completion.hpp"

#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace dv::db {
class DbPool;
}

namespace dv {

// Broadcast to every open page; the desktop layer supplies the real one.
class EventSink {
  public:
    virtual ~EventSink() = default;
    virtual void emit(std::string_view event, std::string_view payload_json) = 0;
};

struct CommandContext {
    std::shared_ptr<db::DbPool> pool;
    EventSink* events = nullptr;
};

// Called on the main thread. Registered name: starts the task, returns true at
// once; `done` runs on a runtime worker thread (never the caller's thread). Unknown name: starts
// nothing, returns false (the caller rejects the call, with unknown_command_text of
// calls/refusal.hpp).
bool route_command(const CommandContext& ctx, std::string_view name, std::string args_json,
                   Completion done);

// True when `name` is one of the registered command names (whole, byte for byte).
bool is_registered_command(std::string_view name);

// Every registered command name, in the table's order.
std::span<const std::string_view> registered_command_names();

}  // namespace dv
