// WebKit paints the page's tiles with Skia through GL on threads of its own,
// then composites them through GL. On a processor-run GL both cost more than
// drawing the page on the processor in one pass: without compositing a
// keystroke at 1,000 rows takes half the processor time, a scrolled frame a
// quarter, and the window's processes hold a fifth less memory. Mesa's
// software rasteriser of Debian 12 also crashes under the painting threads
// (segfaults in swrast_dri.so), taking the page with it, so the processor
// painter is chosen there as well: it keeps the page up where the user turns
// compositing back on.

#include "shell/page_painting.h"

#include <epoxy/egl.h>
#include <epoxy/gl.h>
#include <gdk/gdk.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif
#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#endif

#include <optional>
#include <string>

#include "shell/gl_renderer.h"

namespace velloran::shell {

namespace {

constexpr char kPainterVariable[] = "WEBKIT_SKIA_ENABLE_CPU_RENDERING";

// Whether the processor painter was set here rather than by the user.
bool& painter_set_here() {
  static bool set = false;
  return set;
}

// The EGL display of GDK's own display, as GTK's GL would use it.
EGLDisplay egl_display_of(GdkDisplay* display) {
  if (!display || !epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_EXT_platform_base")) return EGL_NO_DISPLAY;
#ifdef GDK_WINDOWING_X11
  if (GDK_IS_X11_DISPLAY(display) && epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_EXT_platform_x11")) {
    return eglGetPlatformDisplayEXT(EGL_PLATFORM_X11_KHR, gdk_x11_display_get_xdisplay(display), nullptr);
  }
#endif
#ifdef GDK_WINDOWING_WAYLAND
  if (GDK_IS_WAYLAND_DISPLAY(display) &&
      epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_EXT_platform_wayland")) {
    return eglGetPlatformDisplayEXT(EGL_PLATFORM_WAYLAND_KHR, gdk_wayland_display_get_wl_display(display),
                                    nullptr);
  }
#endif
  return EGL_NO_DISPLAY;
}

// What the display's GL names itself, from a GLES context on a 1x1
// buffer; nothing where no GL context can be made.
std::optional<std::string> gl_renderer(EGLDisplay display) {
  const EGLint config_wanted[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT,
                                  EGL_NONE};
  const EGLint surface_size[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
  const EGLint context_version[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
  EGLConfig config = nullptr;
  EGLint configs = 0;
  if (!eglBindAPI(EGL_OPENGL_ES_API) || !eglChooseConfig(display, config_wanted, &config, 1, &configs) ||
      configs < 1) {
    return std::nullopt;
  }
  EGLSurface surface = eglCreatePbufferSurface(display, config, surface_size);
  EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, context_version);
  std::optional<std::string> renderer;
  if (surface != EGL_NO_SURFACE && context != EGL_NO_CONTEXT &&
      eglMakeCurrent(display, surface, surface, context)) {
    if (const auto* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER))) renderer = name;
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  }
  if (context != EGL_NO_CONTEXT) eglDestroyContext(display, context);
  if (surface != EGL_NO_SURFACE) eglDestroySurface(display, surface);
  return renderer;
}

}  // namespace

bool choose_page_painting() {
  const bool user_painter = g_getenv(kPainterVariable) != nullptr;
  const bool user_compositing = g_getenv("WEBKIT_DISABLE_COMPOSITING_MODE") != nullptr;
  if (user_painter && user_compositing) return false;
  std::optional<std::string> renderer;
  const EGLDisplay display = egl_display_of(gdk_display_get_default());
  if (display != EGL_NO_DISPLAY && eglInitialize(display, nullptr, nullptr)) {
    renderer = gl_renderer(display);
    eglTerminate(display);
  }
  const PagePainting painting = painting_for(renderer, user_painter, user_compositing);
  if (painting.processor_painter) {
    g_setenv(kPainterVariable, "1", FALSE);
    painter_set_here() = true;
  }
  return painting.without_compositing;
}

GAppLaunchContext* launch_context_for_programs() {
  GAppLaunchContext* context = g_app_launch_context_new();
  if (painter_set_here()) g_app_launch_context_unsetenv(context, kPainterVariable);
  return context;
}

}  // namespace velloran::shell
