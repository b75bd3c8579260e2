#include "app/dispatcher.h"

#include <array>
#include <asio/bind_executor.hpp>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/execution.hpp>
#include <atomic>
#include <exception>
#include <memory>
#include <span>
#include <utility>

#include "app/commands/commands.h"

namespace velloran::app {

namespace {

using Immediate = Reply (*)(const Call&);
using Task = detail::TaskCommand;

struct Command {
  std::string_view name;
  Immediate immediate = nullptr;
  Task task = nullptr;
};

// Ordered by name length (5 to 21 bytes): the matcher stops at the first
// name longer than the one asked for.
constexpr std::array kCommands{
    Command{"greet", commands::greet, nullptr},
    Command{"get_item", nullptr, commands::get_item},
    Command{"create_note", nullptr, commands::create_note},
    Command{"delete_item", nullptr, commands::delete_item},
    Command{"search_items", nullptr, commands::search_items},
    Command{"export_vault", nullptr, commands::export_vault},
    Command{"import_vault", nullptr, commands::import_vault},
    Command{"get_all_items", nullptr, commands::get_all_items},
    Command{"create_password", nullptr, commands::create_password},
    Command{"create_document", nullptr, commands::create_document},
    Command{"get_vault_stats", nullptr, commands::get_vault_stats},
    Command{"initialize_vault", nullptr, commands::initialize_vault},
    Command{"decrypt_note_data", nullptr, commands::decrypt_note_data},
    Command{"generate_password", commands::generate_password, nullptr},
    Command{"check_vault_exists", commands::check_vault_exists, nullptr},
    Command{"self_destruct_vault", nullptr, commands::self_destruct_vault},
    Command{"decrypt_password_data", nullptr, commands::decrypt_password_data},
    Command{"decrypt_document_data", nullptr, commands::decrypt_document_data},
};

constexpr bool ordered_by_name_length(std::span<const Command> commands) {
  for (std::size_t i = 1; i < commands.size(); ++i) {
    if (commands[i - 1].name.size() > commands[i].name.size()) return false;
  }
  return true;
}
static_assert(ordered_by_name_length(kCommands), "a command out of length order would never be found");

const Command* find_command(std::string_view name) {
  for (const auto& command : kCommands) {
    if (command.name.size() > name.size()) break;
    if (command.name.size() == name.size() && command.name == name) return &command;
  }
  return nullptr;
}

std::string failure_text(std::exception_ptr error) {
  try {
    std::rethrow_exception(std::move(error));
  } catch (const std::exception& e) {
    return std::string("Internal error: ") + e.what();
  } catch (...) {
    return "Internal error";
  }
}

// The responder a command gets: the first answer goes through, any later one
// is dropped, so the fence below can answer for a command that threw
// without ever answering twice.
struct ReplyOnce {
  std::atomic<bool> answered{false};
  Responder respond;

  void answer(Reply reply) {
    if (!answered.exchange(true)) respond(std::move(reply));
  }
};

asio::awaitable<void> run_task(Task task, AppState& state, Call call) {
  auto once = std::make_shared<ReplyOnce>();
  once->respond = std::move(call.respond);
  call.respond = [once](Reply reply) { once->answer(std::move(reply)); };
  std::exception_ptr error;
  try {
    co_await task(state, std::move(call));
  } catch (...) {
    error = std::current_exception();
  }
  if (error) once->answer(Reply::failure(failure_text(error)));
}

// The executor of a task's completion. A task has answered by the time it
// completes and nothing is left to do, yet the pool's own executor would
// post that nothing to the queue and wake another pool thread to run it:
// this one runs it at once on the thread that ends the task.
struct RunsInPlace {
  template <typename Function>
  void execute(Function&& function) const {
    std::forward<Function>(function)();
  }
  // Asked for by post; the completion is the last thing the task does, so
  // running it in place blocks nothing.
  [[nodiscard]] RunsInPlace require(asio::execution::blocking_t::never_t) const { return *this; }
  friend bool operator==(const RunsInPlace&, const RunsInPlace&) noexcept { return true; }
  friend bool operator!=(const RunsInPlace&, const RunsInPlace&) noexcept { return false; }
};

}  // namespace

std::string command_not_found_text(std::string_view name) {
  std::string text = "Command ";
  text.append(name).append(" not found");
  return text;
}

bool dispatch_command(CommandRuntime& runtime, Call& call) {
  const Command* command = find_command(call.name);
  if (command == nullptr) return false;
  // A transport may hand over a value it built itself, of any depth.
  if (const auto* args = std::get_if<nlohmann::json>(&call.args);
      args != nullptr && nested_deeper_than(*args, kMaxRequestDepth)) {
    call.respond(Reply::failure(std::string(kNestedTooDeepText)));
    return true;
  }
  if (command->immediate != nullptr) {
    Reply reply;
    try {
      reply = command->immediate(call);
    } catch (...) {
      reply = Reply::failure(failure_text(std::current_exception()));
    }
    call.respond(std::move(reply));
    return true;
  }
  detail::spawn_task(runtime, command->task, std::move(call));
  return true;
}

namespace detail {

void spawn_task(CommandRuntime& runtime, TaskCommand command, Call call) {
  asio::co_spawn(runtime.pool, run_task(command, runtime.state, std::move(call)),
                 asio::bind_executor(RunsInPlace{}, asio::detached));
}

}  // namespace detail

}  // namespace velloran::app
