#pragma once

#include <string>
#include <string_view>

#include <asio/thread_pool.hpp>

#include "app/app_state.h"
#include "app/call.h"

namespace velloran::app {

// The run time and state every command needs.
struct AppContext {
  asio::thread_pool& pool;
  AppState& state;
};

// Matches the name against the 18 commands. Immediate commands are answered
// inside this call; task commands are moved into a detached task on the pool.
// Returns false, leaving the call unanswered, for any other name: the
// transport then answers "Command {cmd} not found". Nothing a command throws
// escapes: it becomes the call's failure.
[[nodiscard]] bool dispatch_command(AppContext& context, Call& call);

// The transport's text for an unhandled name.
[[nodiscard]] std::string command_not_found_text(std::string_view name);

}  // namespace velloran::app
