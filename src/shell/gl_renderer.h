#pragma once

#include <string_view>

namespace velloran::shell {

// Whether `renderer`, as GL names itself (GL_RENDERER), rasterises on the
// processor rather than on a graphics card: Mesa's llvmpipe, softpipe and
// swrast, or SwiftShader.
[[nodiscard]] bool is_software_renderer(std::string_view renderer);

}  // namespace velloran::shell
