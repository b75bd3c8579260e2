#pragma once

#include <optional>
#include <string_view>

namespace velloran::shell {

// Whether `renderer`, as GL names itself (GL_RENDERER), rasterises on the
// processor rather than on a graphics card: Mesa's llvmpipe, softpipe and
// swrast, or SwiftShader.
[[nodiscard]] bool is_software_renderer(std::string_view renderer);

// How WebKit is to draw the page on a display whose GL names itself
// `renderer` (none where no GL context could be made).
struct PagePainting {
  // Skia paints the page's tiles on the processor, not through GL.
  bool processor_painter = false;
  // The window draws the page without compositing.
  bool without_compositing = false;
};

// What the user already chose stays theirs: `user_painter` when
// WEBKIT_SKIA_ENABLE_CPU_RENDERING is set, `user_compositing` when
// WEBKIT_DISABLE_COMPOSITING_MODE is.
[[nodiscard]] PagePainting painting_for(std::optional<std::string_view> renderer, bool user_painter,
                                        bool user_compositing);

}  // namespace velloran::shell
