/*
 * Gives the "window" plugin, whose handler maps each operation onto a Window call and answers
 * null; is_maximized instead answers "true" or "false" text, and unknown operations still get a
 * null answer.
 */
#include "shell/plugin.h"
#include "shell/window.h"

namespace velloran::shell {

Plugin window_plugin() {
  return {"window",
          {},
          [](Window& window, std::string_view operation, const nlohmann::json&, app::Responder respond) {
            if (operation == "is_maximized") {
              respond(app::Reply::success(window.is_maximized() ? "true" : "false"));
              return;
            }
            if (operation == "minimize") {
              window.minimize();
            } else if (operation == "toggle_maximize" || operation == "internal_toggle_maximize") {
              window.toggle_maximize();
            } else if (operation == "start_dragging") {
              window.start_dragging();
            } else if (operation == "close") {
              // Answer first: closing ends the page that waits for it.
              respond(null_reply());
              window.close();
              return;
            }
            respond(null_reply());
          }};
}

}  // namespace velloran::shell
