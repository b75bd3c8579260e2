#pragma once

// Our own small desktop application layer, first half: the builder that
// collects the plug-ins, the managed state and the command handler, and
// builds the application from them.

#include <expected>
#include <memory>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "shell/application.h"
#include "shell/application_context.h"
#include "shell/plugin.h"

namespace velloran::shell {

class Builder {
 public:
  Builder& plugin(Plugin plugin);
  Builder& manage(std::unique_ptr<app::AppState> state);
  Builder& invoke_handler(CommandHandler handler);

  // Opens the display and creates window "main"; fails with a text naming
  // the failure.
  [[nodiscard]] std::expected<std::unique_ptr<Application>, std::string> build(ApplicationContext context) &&;

 private:
  std::vector<Plugin> plugins_;
  std::unique_ptr<app::AppState> state_;
  CommandHandler handler_;
};

}  // namespace velloran::shell
