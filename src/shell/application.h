#pragma once

// Our own small desktop application layer, second half: the application that
// the builder builds, which owns the window, the worker pool and the state
// and runs the GTK main loop.

#include <asio/thread_pool.hpp>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/dispatcher.h"
#include "shell/application_context.h"
#include "shell/plugin.h"

namespace velloran::shell {

class Window;

// The handler of the page's own commands: answers through the call's
// responder, or returns false for a name it does not know.
using CommandHandler = std::function<bool(app::CommandRuntime&, app::Call&)>;

class Application {
 public:
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;
  ~Application();

  // Runs the main loop until the window closes; returns the exit status.
  [[nodiscard]] int run();

 private:
  friend class Builder;
  Application(ApplicationContext context, std::vector<Plugin> plugins, std::unique_ptr<app::AppState> state,
              CommandHandler handler);

  void on_message(std::string name, app::CallArgs args, app::Responder respond);
  void run_plugin(std::string_view name, const nlohmann::json& args, app::Responder respond);

  ApplicationContext context_;
  std::vector<Plugin> plugins_;
  std::unique_ptr<app::AppState> state_;
  CommandHandler handler_;
  asio::thread_pool pool_;
  app::CommandRuntime command_runtime_;
  std::unique_ptr<Window> window_;
};

}  // namespace velloran::shell
