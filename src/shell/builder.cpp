#include "shell/builder.h"

#include "shell/capability.h"
#include "shell/embedded.h"
#include "shell/window.h"

namespace velloran::shell {

Builder& Builder::plugin(Plugin plugin) {
  plugins_.push_back(std::move(plugin));
  return *this;
}

Builder& Builder::manage(std::unique_ptr<app::AppState> state) {
  state_ = std::move(state);
  return *this;
}

Builder& Builder::invoke_handler(CommandHandler handler) {
  handler_ = std::move(handler);
  return *this;
}

std::expected<std::unique_ptr<Application>, std::string> Builder::build(Context context) && {
  if (!state_) return std::unexpected("no application state is managed");
  if (!handler_) return std::unexpected("no command handler is installed");
  // The desktop matches windows to io.velloran.vault.desktop by this name
  // (both parts of the X11 class, the Wayland application id). GTK derives
  // the class from it while it starts, so it is set first, and the class is
  // given as it is: GTK would capitalise its first letter.
  const std::string identifier(context.config.identifier);
  g_set_prgname(identifier.c_str());
  g_set_application_name(std::string(context.config.product_name).c_str());
  if (!gtk_init_check(nullptr, nullptr)) return std::unexpected("cannot open the display");
  gdk_set_program_class(identifier.c_str());

  // The window's own operations come first, as the framework's core.
  plugins_.insert(plugins_.begin(), window_plugin());
  std::unique_ptr<Application> application(
      new Application(std::move(context), std::move(plugins_), std::move(state_), std::move(handler_)));

  std::vector<std::string_view> scripts{embedded::bridge_script()};
  for (const auto& plugin : application->plugins_) {
    if (!plugin.page_script.empty()) scripts.push_back(plugin.page_script);
  }
  auto window = Window::create(
      application->context_, scripts,
      [app = application.get()](std::string name, nlohmann::json args, app::Responder respond) {
        app->on_message(std::move(name), std::move(args), std::move(respond));
      });
  if (!window) return std::unexpected(window.error());
  application->window_ = std::move(*window);
  return application;
}

Application::Application(Context context, std::vector<Plugin> plugins, std::unique_ptr<app::AppState> state,
                         CommandHandler handler)
    : context_(std::move(context)),
      plugins_(std::move(plugins)),
      state_(std::move(state)),
      handler_(std::move(handler)),
      app_context_{pool_, *state_} {}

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

void Application::on_message(std::string name, nlohmann::json args, app::Responder respond) {
  switch (route_for(name)) {
    case Route::Denied:
      respond(app::Reply::failure(not_allowed_text(name)));
      return;
    case Route::Framework:
      run_plugin(name, args, std::move(respond));
      return;
    case Route::Command:
      break;
  }
  if (args.is_discarded()) args = nlohmann::json::object();
  app::Call call{name, std::move(args), std::move(respond)};
  if (!handler_(app_context_, call)) {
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
    if (plugin.name == group && window_) {
      plugin.handle(*window_, operation, args.is_object() ? args : nlohmann::json::object(),
                    std::move(respond));
      return;
    }
  }
  respond(app::Reply::failure(not_allowed_text(name)));
}

}  // namespace velloran::shell
