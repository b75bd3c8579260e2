#pragma once

// Whether the window composites its page. WebKit composites every page by
// default; on a GL that draws on the processor (Mesa's software rasterisers,
// or no GL on the display at all) that costs seconds at start and makes every
// frame several times dearer than drawing the page without it.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace velloran::shell {

enum class Compositing { WebKitDefault, Off };

// True for a GL_RENDERER text of a renderer that runs on the processor.
[[nodiscard]] bool is_software_renderer(std::string_view renderer);

// What to set for a user whose own WEBKIT_DISABLE_COMPOSITING_MODE is
// `user_setting` (null when unset), given the display's GL renderer, or
// nothing where it offers no GL. WebKit honours the user's own setting; the
// renderer is then not even asked for.
[[nodiscard]] Compositing compositing_for(const char* user_setting,
                                          const std::function<std::optional<std::string>()>& renderer);

// The GL_RENDERER of a throw-away GL context on the default display, as
// WebKit would get it there; nothing where the display offers no GL.
[[nodiscard]] std::optional<std::string> display_gl_renderer();

}  // namespace velloran::shell
