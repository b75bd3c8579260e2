#pragma once

#include <gio/gio.h>

namespace velloran::shell {

// Where GL runs on the processor (no graphics card: Mesa's llvmpipe under a
// virtual screen, say), the page paints with WebKit's processor painter
// instead of through GL. Called before the web context exists. Answers
// whether the window is to draw the page without compositing: where GL runs
// on the processor or no GL context can be made at all. A user's own
// WEBKIT_SKIA_ENABLE_CPU_RENDERING or WEBKIT_DISABLE_COMPOSITING_MODE is
// left as it is, and decides in place of the display.
[[nodiscard]] bool choose_page_painting();

// A launch context for a program the window starts (the user's browser for a
// link): the painter chosen above is set in this process's environment for
// WebKit's own processes, and is left out of the program's. The caller owns
// the context.
[[nodiscard]] GAppLaunchContext* launch_context_for_programs();

}  // namespace velloran::shell
