#include "shell/builder.h"

#include "shell/embedded.h"
#include "shell/recent_files.h"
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

std::expected<std::unique_ptr<Application>, std::string> Builder::build(ApplicationContext context) && {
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
  keep_chosen_files_out_of_recent();

  // The window's own operations come first, as the framework's core.
  plugins_.insert(plugins_.begin(), window_plugin());
  std::unique_ptr<Application> application(
      new Application(std::move(context), std::move(plugins_), std::move(state_), std::move(handler_)));

  std::vector<std::string_view> scripts{embedded::bridge_script()};
  for (const auto& plugin : application->plugins_) {
    if (!plugin.page_script.empty()) scripts.push_back(plugin.page_script);
  }
  auto window =
      Window::create(application->context_, scripts,
                     [app = application.get()](std::string name, app::CallArgs args, app::Responder respond) {
                       app->on_message(std::move(name), std::move(args), std::move(respond));
                     });
  if (!window) return std::unexpected(window.error());
  application->window_ = std::move(*window);
  return application;
}

}  // namespace velloran::shell
