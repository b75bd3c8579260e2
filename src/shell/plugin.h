#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "app/call.h"

namespace velloran::shell {

class Window;

// Carries out one operation of a group ("plugin:<group>|<operation>") for
// the page of `window`, answering through `respond` exactly once.
using PluginHandler = std::function<void(Window& window, std::string_view operation,
                                         const nlohmann::json& args, app::Responder respond)>;

// A group of framework operations, with the page script it adds, if any.
struct Plugin {
  std::string name;
  std::string_view page_script;
  PluginHandler handle;
};

// The window's own operations (title bar buttons and the drag region).
[[nodiscard]] Plugin window_plugin();

// Native open and save file choosers.
[[nodiscard]] Plugin dialog_plugin();

// Hands external links to the desktop's default handler.
[[nodiscard]] Plugin opener_plugin();

// The JSON text of null, the answer of operations with nothing to return.
inline app::Reply null_reply() { return app::Reply::success("null"); }

}  // namespace velloran::shell
