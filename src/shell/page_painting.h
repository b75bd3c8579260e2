#pragma once

namespace velloran::shell {

// Where GL runs on the processor (no graphics card: Mesa's llvmpipe under a
// virtual screen, say), the page paints with WebKit's processor painter
// instead of through GL. Called before the web context exists; a user's own
// WEBKIT_SKIA_ENABLE_CPU_RENDERING or WEBKIT_DISABLE_COMPOSITING_MODE is
// left as it is.
void choose_page_painting();

}  // namespace velloran::shell
