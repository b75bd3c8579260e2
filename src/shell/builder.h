#pragma once

// Our own small desktop application layer: a builder that collects the
// plug-ins, the managed state and the command handler, and the application
// it builds, which owns the window, the worker pool and the state and runs
// the GTK main loop.

#include <asio/thread_pool.hpp>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/dispatcher.h"
#include "shell/context.h"
#include "shell/plugin.h"

namespace velloran::shell {

class Window;

// The handler of the page's own commands: answers through the call's
// responder, or returns false for a name it does not know.
using CommandHandler = std::function<bool(app::AppContext&, app::Call&)>;

class Application {
 public:
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;
  ~Application();

  // Runs the main loop until the window closes; returns the exit status.
  [[nodiscard]] int run();

 private:
  friend class Builder;
  Application(Context context, std::vector<Plugin> plugins, std::unique_ptr<app::AppState> state,
              CommandHandler handler);

  void on_message(std::string name, nlohmann::json args, app::Responder respond);
  void run_plugin(std::string_view name, const nlohmann::json& args, app::Responder respond);

  Context context_;
  std::vector<Plugin> plugins_;
  std::unique_ptr<app::AppState> state_;
  CommandHandler handler_;
  asio::thread_pool pool_;
  app::AppContext app_context_;
  std::unique_ptr<Window> window_;
};

class Builder {
 public:
  Builder& plugin(Plugin plugin);
  Builder& manage(std::unique_ptr<app::AppState> state);
  Builder& invoke_handler(CommandHandler handler);

  // Opens the display and creates window "main"; fails with a text naming
  // the failure.
  [[nodiscard]] std::expected<std::unique_ptr<Application>, std::string> build(Context context) &&;

 private:
  std::vector<Plugin> plugins_;
  std::unique_ptr<app::AppState> state_;
  CommandHandler handler_;
};

}  // namespace velloran::shell
