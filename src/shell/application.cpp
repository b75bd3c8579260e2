/*
 * Runs the application: the constructor stores the parts the builder hands over, run blocks in the
 * GTK main loop, and on_message sends each incoming call to be refused, to a window plugin, or to
 * the page's command handler.
 */
#include "shell/application.h"

#include "shell/capability.h"
#include "shell/window.h"

namespace velloran::shell {

Application::Application(ApplicationContext context, std::vector<Plugin> plugins,
                         std::unique_ptr<app::AppState> state, CommandHandler handler)
    : context_(std::move(context)),
      plugins_(std::move(plugins)),
      state_(std::move(state)),
      handler_(std::move(handler)),
      command_runtime_{pool_, *state_} {}

Application::~Application() {
  window_.reset();
  // Running commands finish; queued ones are dropped while the state they
  // refer to still exists.
  pool_.stop();
  pool_.join();
}

int Application::run() {
  gtk_main();
  return 0;
}

void Application::on_message(std::string name, app::CallArgs args, app::Responder respond) {
  switch (route_for(name)) {
    case Route::Denied:
      respond(app::Reply::failure(not_allowed_text(name)));
      return;
    case Route::Framework: {
      const auto* json = std::get_if<nlohmann::json>(&args);
      // Framework calls take JSON arguments; any other argument form is replaced by an empty
      // object.
      run_plugin(name, json != nullptr ? *json : nlohmann::json::object(), std::move(respond));
      return;
    }
    case Route::Command:
      break;
  }
  app::Call call{name, std::move(args), std::move(respond)};
  // A handler that returns false has not answered, so the call is answered here.
  if (!handler_(command_runtime_, call)) {
    call.respond(app::Reply::failure(app::command_not_found_text(name)));
  }
}

void Application::run_plugin(std::string_view name, const nlohmann::json& args, app::Responder respond) {
  // "plugin:<group>|<operation>"
  const std::string_view rest = name.substr(std::string_view("plugin:").size());
  const std::size_t bar = rest.find('|');
  const std::string_view group = rest.substr(0, bar);
  const std::string_view operation = rest.substr(bar + 1);
  for (auto& plugin : plugins_) {
    // The first plugin with the group's name handles the call, and only once the window exists;
    // otherwise the call is refused as not allowed.
    if (plugin.name == group && window_) {
      plugin.handle(*window_, operation, args.is_object() ? args : nlohmann::json::object(),
                    std::move(respond));
      return;
    }
  }
  respond(app::Reply::failure(not_allowed_text(name)));
}

}  // namespace velloran::shell
