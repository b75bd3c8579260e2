#pragma once

#include <asio/awaitable.hpp>
#include <asio/thread_pool.hpp>
#include <string>
#include <string_view>

#include "app/app_state.h"
#include "app/call.h"

namespace velloran::app {

// What a command is run with: the pool that runs task commands and the
// state they take.
struct CommandRuntime {
  asio::thread_pool& pool;
  AppState& state;
};

// Matches the name against the 18 commands. Immediate commands are answered
// inside this call; task commands are moved into a detached task on the pool.
// Returns false, leaving the call unanswered, for any other name: the
// transport then answers "Command {cmd} not found". Arguments nested deeper
// than kMaxRequestDepth are refused here, before any command reads them. Nothing
// a command throws escapes: it becomes the call's failure.
[[nodiscard]] bool dispatch_command(CommandRuntime& runtime, Call& call);

// The transport's text for an unhandled name.
[[nodiscard]] std::string command_not_found_text(std::string_view name);

namespace detail {

using TaskCommand = asio::awaitable<void> (*)(AppState&, Call);

// Runs a task command detached on the pool behind the last fence: an
// exception that leaves the command becomes its failure reply, unless it had
// already answered, and the call is answered at most once either way.
void spawn_task(CommandRuntime& runtime, TaskCommand command, Call call);

}  // namespace detail

}  // namespace velloran::app
