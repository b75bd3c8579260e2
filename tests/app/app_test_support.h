#pragma once

// Drives the real dispatcher the way the window's transport does, with a real
// AppState and a data home of its own in a temporary folder.

#include <gtest/gtest.h>

#include <asio/thread_pool.hpp>
#include <chrono>
#include <future>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>

#include "app/app_state.h"
#include "app/call.h"
#include "app/dispatcher.h"
#include "support/scoped_env.h"

namespace velloran::app::testing {

using ::velloran::testing::TempDataHome;

// One process's worth of app: a pool, the state and the dispatcher.
class Harness {
 public:
  Harness() = default;
  Harness(const Harness&) = delete;
  Harness& operator=(const Harness&) = delete;
  ~Harness() { pool_.join(); }

  // Dispatches and returns the reply to come. An unknown name is answered
  // with the transport's text, as the window would.
  std::future<Reply> send(std::string name, CallArgs args = nlohmann::json::object()) {
    auto promise = std::make_shared<std::promise<Reply>>();
    auto future = promise->get_future();
    Call call{std::move(name), std::move(args),
              [promise](Reply reply) { promise->set_value(std::move(reply)); }};
    if (!dispatch_command(runtime_, call)) call.respond(Reply::failure(command_not_found_text(call.name)));
    return future;
  }

  // Dispatches and waits for the reply.
  Reply call(std::string name, CallArgs args = nlohmann::json::object()) {
    auto future = send(std::move(name), std::move(args));
    if (future.wait_for(std::chrono::seconds(120)) != std::future_status::ready) {
      ADD_FAILURE() << "no reply within two minutes";
      return Reply::failure("no reply");
    }
    return future.get();
  }

  [[nodiscard]] AppState& state() { return state_; }
  [[nodiscard]] asio::thread_pool& pool() { return pool_; }

 private:
  asio::thread_pool pool_{4};
  AppState state_;
  CommandRuntime runtime_{pool_, state_};
};

inline ::testing::AssertionResult is_success(const Reply& reply, const nlohmann::json& expected) {
  if (reply.ok && reply.json == expected.dump()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "got " << (reply.ok ? "ok " : "err ") << reply.json << ", expected ok " << expected.dump();
}

inline ::testing::AssertionResult is_failure(const Reply& reply, const std::string& expected) {
  if (!reply.ok && reply.json == nlohmann::json(expected).dump()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "got " << (reply.ok ? "ok " : "err ") << reply.json
                                       << ", expected err " << nlohmann::json(expected).dump();
}

}  // namespace velloran::app::testing
